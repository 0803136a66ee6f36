#include "update/feed/signed_feed_update_framework.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

#include <memory>
#include <utility>

#include "core/future_watch.h"
#include "network/http_exchange.h"
#include "update/feed/update_feed.h"

namespace pv {

struct SignedFeedUpdateFramework::Fetch {
  bool reached = false;   // any answer came
  bool answered = false;  // an answer of status 200 within the limits
  bool tooLarge = false;
  QByteArray body;
};

namespace {

const char* const kPackageKinds[] = {"deb", "rpm"};

bool safeVersionText(const QString& version) {
  if (version.isEmpty() || version.size() > 64) return false;
  for (const QChar c : version) {
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_' && c != u'+') {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<QString> stagedPackageName(const UpdateFeedItem& item) {
  if (!safeVersionText(item.version)) return std::nullopt;
  const QString fileName = item.packageUrl.fileName();
  for (const char* kind : kPackageKinds) {
    const QString suffix = u'.' + QString::fromLatin1(kind);
    if (fileName.endsWith(suffix, Qt::CaseInsensitive) && fileName.size() > suffix.size()) {
      return QStringLiteral("pennyvane-loftdesk-%1%2").arg(item.version, suffix);
    }
  }
  return std::nullopt;
}

SignedFeedUpdateFramework::SignedFeedUpdateFramework(SignedFeedOptions options)
    : options_(std::move(options)),
      network_(std::make_unique<QNetworkAccessManager>()),
      context_(std::make_unique<QObject>()) {}

SignedFeedUpdateFramework::~SignedFeedUpdateFramework() = default;

bool SignedFeedUpdateFramework::acceptsAddress(const QUrl& url) const {
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

std::optional<UpdateFrameworkError> SignedFeedUpdateFramework::start(UpdateFrameworkEvents& events) {
  const auto failed = [](const char* text) {
    return UpdateFrameworkError{QString::fromLatin1(kUpdateFrameworkErrorDomain), 0, QString::fromLatin1(text)};
  };
  if (events_ != nullptr) return failed("The updater has already started.");
  const std::optional<QByteArray> key = publicKeyOf(options_.releasePublicKey.trimmed());
  if (!key) return failed("The release key is not an Ed25519 public key.");
  if (!compareVersions(options_.runningVersion, options_.runningVersion)) {
    return failed("The running version cannot be compared with an update's.");
  }
  const std::optional<QString> address = events.feedAddress();
  if (!address || !acceptsAddress(QUrl(*address, QUrl::StrictMode))) {
    return failed("The update feed must be an https address.");
  }
  if (options_.stagingFolder.isEmpty() || !QDir().mkpath(options_.stagingFolder)) {
    return failed("The folder for downloaded updates cannot be made.");
  }
  key_ = *key;
  events_ = &events;
  return std::nullopt;
}

bool SignedFeedUpdateFramework::canCheckForUpdates() const { return events_ != nullptr && !busy_; }

void SignedFeedUpdateFramework::abort(int code, const QString& description) {
  busy_ = false;
  events_->aborted({QString::fromLatin1(kUpdateFrameworkErrorDomain), code, description});
}

void SignedFeedUpdateFramework::fetch(const QUrl& url, qint64 limit, int timeoutMs,
                                      std::function<void(const Fetch&)> then) {
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  // A redirect is an answer other than the feed's, never followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  whenFinished(context_.get(), sendHttp(*network_, request, "GET", {}, limit),
               [then = std::move(then)](const QFuture<HttpResponse>& ended) {
                 Fetch fetched;
                 try {
                   const HttpResponse response = ended.result();
                   fetched.reached = true;
                   fetched.answered = response.statusCode == 200;
                   fetched.body = response.body;
                 } catch (const ResponseTooLarge&) {
                   fetched.tooLarge = true;
                 } catch (...) {
                 }
                 then(fetched);
               });
}

void SignedFeedUpdateFramework::checkInBackground() {
  if (!canCheckForUpdates()) return;
  busy_ = true;
  const std::optional<QString> address = events_->feedAddress();
  const QUrl feedUrl(address.value_or(QString()), QUrl::StrictMode);
  const QUrl signatureUrl(address.value_or(QString()) + QStringLiteral(".sig"), QUrl::StrictMode);
  if (!acceptsAddress(feedUrl) || !acceptsAddress(signatureUrl)) {
    abort(kFeedError, QStringLiteral("The update feed must be an https address."));
    return;
  }
  // The feed and its signature together, within the time limit: a late
  // answer is dropped.
  const auto settled = std::make_shared<bool>(false);
  QTimer::singleShot(options_.feedTimeoutMs, context_.get(), [this, settled] {
    if (std::exchange(*settled, true)) return;
    abort(kFeedError, QStringLiteral("The update feed did not arrive in time."));
  });
  // The exchanges' own limit is later: a stall ends at the one above.
  const int stall = options_.feedTimeoutMs + 1000;
  fetch(feedUrl, kMaxUpdateFeedBytes, stall, [this, settled, signatureUrl, stall](const Fetch& feed) {
    if (*settled) return;
    if (!feed.answered) {
      *settled = true;
      abort(kFeedError, QStringLiteral("The update feed could not be downloaded."));
      return;
    }
    fetch(signatureUrl, kMaxSignatureEnvelopeBytes, stall,
          [this, settled, body = feed.body](const Fetch& signature) {
            if (std::exchange(*settled, true)) return;
            if (!signature.reached && !signature.tooLarge) {
              abort(kFeedError, QStringLiteral("The update feed's signature could not be downloaded."));
              return;
            }
            // A feed published without its signature counts as unsigned.
            const std::optional<QByteArray> bytes =
                signature.answered ? detachedSignatureOf(signature.body) : std::nullopt;
            if (!bytes || !signatureHolds(body, *bytes, key_)) {
              abort(kFeedError, QStringLiteral("The update feed is improperly signed."));
              return;
            }
            feedArrived(body);
          });
  });
}

void SignedFeedUpdateFramework::feedArrived(const QByteArray& body) {
  const std::optional<UpdateFeed> feed = readUpdateFeed(body);
  if (!feed) {
    abort(kFeedUnreadableError, QStringLiteral("The update feed could not be read."));
    return;
  }
  events_->feedLoaded({true, feed->itemDates});
  const std::optional<UpdateFeedItem> item = newestItemAfter(*feed, options_.runningVersion);
  if (!item) {
    abort(kNoUpdateError, QStringLiteral("This is the newest version."));
    return;
  }
  if (!acceptsAddress(item->packageUrl) || !stagedPackageName(*item)) {
    abort(kPackageAddressError, QStringLiteral("The update's package is not an https address of a package."));
    return;
  }
  if (item->packageLength > kMaxPackageBytes) {
    abort(kPackageLengthError, QStringLiteral("The update's package is larger than an update may be."));
    return;
  }
  events_->foundUpdate();
  fetch(item->packageUrl, item->packageLength, kPackageStallTimeoutMs,
        [this, item = *item](const Fetch& fetched) { packageArrived(item, fetched); });
}

void SignedFeedUpdateFramework::packageArrived(const UpdateFeedItem& item, const Fetch& fetched) {
  if (fetched.tooLarge || (fetched.answered && fetched.body.size() != item.packageLength)) {
    abort(kPackageLengthError, QStringLiteral("The update's package is not as long as its feed says."));
    return;
  }
  if (!fetched.answered) {
    abort(kPackageDownloadError, QStringLiteral("The update's package could not be downloaded."));
    return;
  }
  if (!signatureHolds(fetched.body, item.packageSignature, key_)) {
    abort(kPackageSignatureError, QStringLiteral("The update's package is not signed with the release key."));
    return;
  }
  stage(item, fetched.body);
}

void SignedFeedUpdateFramework::stage(const UpdateFeedItem& item, const QByteArray& package) {
  const QDir folder(options_.stagingFolder);
  const QString path = folder.filePath(*stagedPackageName(item));
  // One staged package at a time.
  for (const QFileInfo& old : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (old.absoluteFilePath() != QFileInfo(path).absoluteFilePath()) QFile::remove(old.absoluteFilePath());
  }
  QSaveFile file(path);
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(package) == package.size() && file.commit();
  if (!written) {
    file.cancelWriting();
    QFile::remove(path);
    abort(kPackageStagingError, QStringLiteral("The update's package could not be kept for installing."));
    return;
  }
  events_->willExtractUpdate();
  busy_ = false;
  const QPointer<QObject> alive(context_.get());
  (void)events_->willInstallOnQuit(item.displayVersion, [this, alive, path] {
    if (!alive) return;
    if (!options_.handToInstaller) {
      events_->aborted({QString::fromLatin1(kUpdateFrameworkErrorDomain), kInstallerError,
                        QStringLiteral("This build has no package installer to hand the update to.")});
      return;
    }
    whenFinished(context_.get(), options_.handToInstaller(path), [this](const QFuture<bool>& taken) {
      if (taken.resultCount() > 0 && taken.result()) return;
      events_->aborted({QString::fromLatin1(kUpdateFrameworkErrorDomain), kInstallerError,
                        QStringLiteral("The system's package installer did not take the update.")});
    });
  });
}

}  // namespace pv
