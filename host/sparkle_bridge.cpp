#include "host/sparkle_bridge.h"

#include <QUrl>

namespace pv::host {
namespace {

std::optional<QString> textEntry(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  return value.toString();
}

// An address that reads as a URL with a host.
bool usableFeedAddress(const std::optional<QString>& address) {
  if (!address || address->isEmpty()) return false;
  const QUrl url(*address, QUrl::StrictMode);
  return url.isValid() && !url.isEmpty() && !url.host().isEmpty();
}

}  // namespace

SparkleBridge::SparkleBridge(MethodChannel& channel, BundleInfo bundle, FrameworkMaker makeFramework,
                             std::function<QDateTime()> now)
    : channel_(channel),
      bundle_(std::move(bundle)),
      makeFramework_(std::move(makeFramework)),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); }) {
  channel_.setMethodCallHandler(
      [this](const QString& method, const QVariant& arguments) { return handle(method, arguments); });
}

SparkleBridge::~SparkleBridge() {
  channel_.setMethodCallHandler({});
  // The framework's pending work ends before the events it reports to.
  updater_.reset();
}

QVariantMap SparkleBridge::snapshot() const {
  QVariantMap map{{QStringLiteral("state"), state_},
                  {QStringLiteral("feedVerificationFailing"), feedVerificationFailing_},
                  {QStringLiteral("installFailed"), installFailed_}};
  if (readyVersion_) map.insert(QStringLiteral("readyVersion"), *readyVersion_);
  if (lastCheckedAt_) map.insert(QStringLiteral("lastCheckedAtMs"), lastCheckedAt_->toMSecsSinceEpoch());
  if (newestSignedAppcastDate_) {
    map.insert(QStringLiteral("newestSignedAppcastMs"), newestSignedAppcastDate_->toMSecsSinceEpoch());
  }
  if (message_) map.insert(QStringLiteral("message"), *message_);
  return map;
}

QFuture<MethodReply> SparkleBridge::handle(const QString& method, const QVariant& arguments) {
  if (method == QLatin1String("configure")) {
    const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
    const QVariant enabled = map.value(QStringLiteral("enabled"));
    configure(textEntry(map, "feedUrl"), textEntry(map, "expectedPublicEdKey"),
              enabled.typeId() == QMetaType::Bool && enabled.toBool());
    return replyValue(snapshot());
  }
  if (method == QLatin1String("checkNow")) {
    if (updater_ && updater_->canCheckForUpdates()) {
      set(QStringLiteral("checking"));
      updater_->checkInBackground();
    }
    return replyValue(snapshot());
  }
  if (method == QLatin1String("restartToUpdate")) {
    if (!installNow_) return replyValue(false);
    // A copy: the action may report back and replace the one held.
    const std::function<void()> install = installNow_;
    install();
    return replyValue(true);
  }
  if (method == QLatin1String("status")) return replyValue(snapshot());
  return replyNotImplemented();
}

void SparkleBridge::configure(const std::optional<QString>& feedUrl, const std::optional<QString>& expectedKey,
                              bool enabled) {
  if (updater_) return;
  if (!enabled) {
    set(QStringLiteral("disabled"), QString::fromLatin1(kDisabledMessage));
    return;
  }
  if (!usableFeedAddress(feedUrl)) {
    set(QStringLiteral("startFailed"), QString::fromLatin1(kNoFeedMessage));
    return;
  }
  const QString expected = expectedKey.value_or(QString()).trimmed();
  const QString carried = bundle_.updatePublicKey.trimmed();
  if (carried.isEmpty()) {
    set(QStringLiteral("noKey"), QString::fromLatin1(kNoKeyMessage));
    return;
  }
  if (expected.isEmpty() || expected != carried) {
    set(QStringLiteral("keyMismatch"), QString::fromLatin1(kKeyMismatchMessage));
    return;
  }
  feedUrl_ = *feedUrl;
  std::unique_ptr<UpdateFramework> updater = makeFramework_ ? makeFramework_() : nullptr;
  if (!updater) {
    set(QStringLiteral("startFailed"), QStringLiteral("This build has no updater."));
    return;
  }
  if (const std::optional<UpdateFrameworkError> failed = updater->start(*this)) {
    set(QStringLiteral("startFailed"), failed->description);
    return;
  }
  updater_ = std::move(updater);
  set(QStringLiteral("idle"));
}

void SparkleBridge::set(const QString& state, const std::optional<QString>& message) {
  state_ = state;
  message_ = message;
  (void)channel_.invokeMethod(QStringLiteral("statusChanged"), snapshot());
}

std::optional<QString> SparkleBridge::feedAddress() { return feedUrl_; }

void SparkleBridge::feedLoaded(const LoadedUpdateFeed& feed) {
  if (!feed.signatureValidated) return;
  std::optional<QDateTime> newest;
  for (const QDateTime& date : feed.itemDates) {
    if (date.isValid() && (!newest || date > *newest)) newest = date;
  }
  newestSignedAppcastDate_ = newest;
  feedVerificationFailing_ = false;
}

void SparkleBridge::foundUpdate() { set(QStringLiteral("found")); }

void SparkleBridge::foundNoUpdate() {
  lastCheckedAt_ = now_();
  set(QStringLiteral("upToDate"));
}

void SparkleBridge::willExtractUpdate() { set(QStringLiteral("preparing")); }

bool SparkleBridge::willInstallOnQuit(const QString& displayVersion, std::function<void()> installNow) {
  installNow_ = std::move(installNow);
  readyVersion_ = displayVersion;
  lastCheckedAt_ = now_();
  installFailed_ = false;
  set(QStringLiteral("ready"));
  return true;
}

void SparkleBridge::aborted(const UpdateFrameworkError& error) {
  lastCheckedAt_ = now_();
  const bool ours = error.domain == QLatin1String(kUpdateFrameworkErrorDomain);
  if (ours && error.code == kNoUpdateError) {
    set(QStringLiteral("upToDate"));
    return;
  }
  if (ours && (error.code == kFeedUnreadableError || error.code == kFeedError) &&
      error.description.contains(QLatin1String("improperly signed"))) {
    feedVerificationFailing_ = true;
  }
  if (ours && error.code >= kPackageFailedError) installFailed_ = true;
  set(QStringLiteral("error"), error.description);
}

}  // namespace pv::host
