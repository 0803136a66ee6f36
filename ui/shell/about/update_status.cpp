#include "ui/shell/about/update_status.h"

#include <QCoreApplication>
#include <QSettings>

#include "app/state/future_value.h"

namespace pv {

namespace {

std::unique_ptr<QSettings> aboutSettingsAt(const QString& path) {
  return path.isEmpty() ? std::make_unique<QSettings>() : std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace

QFuture<std::optional<QString>> QSettingsAboutOpenedStore::read() const {
  const std::unique_ptr<QSettings> settings = aboutSettingsAt(path_);
  const QString key = QString::fromLatin1(kAboutOpenedVersionPreference);
  if (settings->status() != QSettings::NoError || !settings->contains(key)) {
    return QtFuture::makeReadyFuture(std::optional<QString>());
  }
  return QtFuture::makeReadyFuture(std::optional<QString>(settings->value(key).toString()));
}

void QSettingsAboutOpenedStore::write(const QString& version) {
  const std::unique_ptr<QSettings> settings = aboutSettingsAt(path_);
  settings->setValue(QString::fromLatin1(kAboutOpenedVersionPreference), version);
  settings->sync();
}

AboutOpened AboutOpenedNotifier::build(Ref& ref) {
  load(ref.watch(aboutOpenedStoreProvider)->read());
  return {};
}

void AboutOpenedNotifier::markOpened() {
  const std::optional<QString> ready = container().read(updateReadyVersionProvider);
  if (!ready.has_value()) return;
  choose(AboutOpened{true, ready});  // a read still running is dropped
  container().read(aboutOpenedStoreProvider)->write(*ready);
}

const ComputedProvider<std::optional<QString>> updateReadyVersionProvider(
    QStringLiteral("updateReadyVersionProvider"), [](Ref& ref) -> std::optional<QString> {
      if (!ref.watch(autoUpdateEnabledProvider)) return std::nullopt;
      return ref.watch(updateEngineStatusProvider).readyToInstallVersion;
    });

const ComputedProvider<std::shared_ptr<AboutOpenedStore>> aboutOpenedStoreProvider(
    QStringLiteral("aboutOpenedStoreProvider"),
    [](Ref&) -> std::shared_ptr<AboutOpenedStore> { return std::make_shared<QSettingsAboutOpenedStore>(); });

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

}  // namespace pv
