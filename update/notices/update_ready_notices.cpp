#include "update/notices/update_ready_notices.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/platform/launch_url.h"
#include "app/state/state_container.h"
#include "update/engine/update_log.h"
#include "update/status/update_engine_status.h"

namespace pv {
namespace {

std::unique_ptr<QSettings> settingsAt(const QString& path) {
  return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

class PreferenceError : public Error {
 public:
  using Error::Error;
};

void logFailure(const char* message) {
  try {
    throw PreferenceError("preferences");
  } catch (...) {
    updateLog(QString::fromLatin1(message), std::current_exception());
  }
}

}  // namespace

std::optional<QString> QSettingsUpdateReadyNoticeStore::read(const char* key) const {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  if (settings->status() != QSettings::NoError) {
    logFailure("could not read the update-notice state (the notice comes back)");
    return std::nullopt;
  }
  const QString name = QString::fromLatin1(key);
  if (!settings->contains(name)) return std::nullopt;
  return settings->value(name).toString();
}

void QSettingsUpdateReadyNoticeStore::write(const char* key, const QString& version) {
  const std::unique_ptr<QSettings> settings = settingsAt(path_);
  settings->setValue(QString::fromLatin1(key), version);
  settings->sync();
  if (settings->status() != QSettings::NoError) {
    logFailure("could not save the update-notice state (the notice comes back)");
  }
}

std::optional<QString> QSettingsUpdateReadyNoticeStore::readAnnounced() const {
  return read(kAnnouncedVersionPreference);
}

void QSettingsUpdateReadyNoticeStore::writeAnnounced(const QString& version) {
  write(kAnnouncedVersionPreference, version);
}

QFuture<std::optional<QString>> QSettingsUpdateReadyNoticeStore::readAboutOpened() const {
  return QtFuture::makeReadyFuture(read(kAboutOpenedVersionPreference));
}

void QSettingsUpdateReadyNoticeStore::writeAboutOpened(const QString& version) {
  write(kAboutOpenedVersionPreference, version);
}

const ComputedProvider<std::shared_ptr<UpdateReadyNoticeStore>> updateReadyNoticeStoreProvider(
    QStringLiteral("updateReadyNoticeStoreProvider"),
    [](Ref&) -> std::shared_ptr<UpdateReadyNoticeStore> { return std::make_shared<QSettingsUpdateReadyNoticeStore>(); });

const ComputedProvider<std::optional<QString>> updateReadyVersionProvider(
    QStringLiteral("updateReadyVersionProvider"), [](Ref& ref) -> std::optional<QString> {
      if (!ref.watch(autoUpdateEnabledProvider)) return std::nullopt;
      return ref.watch(updateEngineStatusProvider).readyToInstallVersion;
    });

AboutOpened AboutOpenedNotifier::build(Ref& ref) {
  load(ref.watch(updateReadyNoticeStoreProvider)->readAboutOpened());
  return {};
}

void AboutOpenedNotifier::markOpened() {
  const std::optional<QString> ready = container().read(updateReadyVersionProvider);
  if (!ready.has_value()) return;
  choose(AboutOpened{true, ready});  // a read still running is dropped
  container().read(updateReadyNoticeStoreProvider)->writeAboutOpened(*ready);
}

const ControllerProvider<AboutOpenedNotifier> aboutOpenedProvider(
    QStringLiteral("aboutOpenedProvider"), [] { return std::make_unique<AboutOpenedNotifier>(); });

const ComputedProvider<bool> updateIndicatorPulsingProvider(QStringLiteral("updateIndicatorPulsingProvider"),
                                                           [](Ref& ref) {
                                                             const std::optional<QString> ready =
                                                                 ref.watch(updateReadyVersionProvider);
                                                             const AboutOpened& opened = ref.watch(aboutOpenedProvider);
                                                             return ready.has_value() && opened.loaded &&
                                                                    opened.version != ready;
                                                           });

const FutureProvider<std::optional<QString>> runningVersionProvider(
    QStringLiteral("runningVersionProvider"), [](Ref&) -> std::optional<QFuture<std::optional<QString>>> {
      const QString version = QCoreApplication::applicationVersion();
      return QtFuture::makeReadyFuture(version.isEmpty() ? std::optional<QString>() : std::optional<QString>(version));
    });

const ComputedProvider<std::function<QFuture<bool>(const QString&)>> privacyPolicyOpenerProvider(
    QStringLiteral("privacyPolicyOpenerProvider"), [](Ref&) -> std::function<QFuture<bool>(const QString&)> {
      return [](const QString& address) { return launchUrlReportingFailure(address); };
    });

}  // namespace pv
