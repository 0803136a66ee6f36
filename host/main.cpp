// The host program: owns the process and the main window, hands both to the
// application's start-up and passes on the documents and links named on its
// command line. A second launch hands those to the running one and ends.
#include <QDir>
#include <QMainWindow>

#include <chrono>

#include "app/navigation/destination_ids.h"
#include "app/platform/host_region_channel.h"
#include "app/platform/launch_url.h"
#include "app/platform/method_channel.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "cloud/keys/identity/sync_identity_binding.h"
#include "core/free_memory.h"
#include "database/database.h"
#include "keychain/libsecret_store.h"
#include "keychain/secret_store_provider.h"
#include "schedule/reminder_plugin_notifier.h"
#include "ui/shell/crash/error_boundary.h"
#include "ui/shell/host/host_channel.h"
#include "ui/shell/host/launch_hand_over.h"
#include "ui/shell/layout/app_shell.h"
#include "ui/shell/navigation/destinations.h"
#include "ui/shell/root/pennyvane_app.h"
#include "ui/shell/startup/app_main.h"
#include "host/concealed_clipboard_handler.h"
#include "host/dictation_handler.h"
#include "host/keychain_keys_handler.h"
#include "host/quit_signals.h"
#include "host/region_handler.h"
#include "host/sparkle_bridge.h"
#include "host/startup_probe.h"
#include "update/feed/signed_feed_update_framework.h"

int main(int argc, char** argv) {
  pv::StartupProbe probe;
  // Exceptions that escape an event handler reach the crash reporter.
  pv::ErrorBoundaryApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pennyvane Loftdesk"));
  QApplication::setOrganizationName(QStringLiteral("Pennyvane"));
  QApplication::setApplicationVersion(QStringLiteral(PV_APP_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("pennyvane-loftdesk"));

  const pv::LaunchRequests requests = pv::launchRequestsOf(QApplication::arguments().mid(1), QDir::currentPath());
  const QString handOver = pv::handOverServerName(pv::applicationSupportFolder());
  if (pv::handToRunningLaunch(handOver, requests)) return 0;

  pv::quitOnTerminationSignals();
  QMainWindow window;
  pv::DocumentsHostChannel documents;
  for (const QString& path : requests.files) documents.openFile(path);
  for (const QString& url : requests.urls) documents.openUrl(url);
  pv::LaunchHandOverServer laterLaunches(documents, [&window] {
    window.show();
    window.raise();
    window.activateWindow();
  });
  (void)laterLaunches.listen(handOver);

  // The utility channels, after the documents channel; each host end answers
  // for the life of the process.
  auto [dictationHost, dictation] = pv::MethodChannel::makePair(QString::fromLatin1(pv::kDictationChannel));
  pv::installDictationHandler(*dictationHost);
  auto [clipboardHost, clipboard] = pv::MethodChannel::makePair(QString::fromLatin1(pv::kSecretClipboardChannel));
  const pv::ConcealedClipboardHandler concealedClipboard(*clipboardHost);
  auto [keychainHost, keychain] = pv::MethodChannel::makePair(QString::fromLatin1(pv::kKeychainKeysChannel));
  pv::installKeychainKeysHandler(*keychainHost);
  auto [regionHost, region] = pv::MethodChannel::makePair(QString::fromLatin1(pv::kRegionChannel));
  pv::installRegionHandler(*regionHost);
  const std::unique_ptr<pv::RegionChannel> regionReader = pv::regionChannelOver(*region);
  // Updates, last: a verified package is handed to the system's installer,
  // never run here.
  auto [sparkleHost, sparkle] = pv::MethodChannel::makePair(QString::fromLatin1(pv::host::kSparkleChannel));
  const pv::host::BundleInfo bundle = pv::host::compiledInBundleInfo();
  const pv::host::SparkleBridge updates(*sparkleHost, bundle, [&bundle] {
    return std::make_unique<pv::SignedFeedUpdateFramework>(
        pv::SignedFeedOptions{bundle.updatePublicKey, bundle.version,
                              QDir(pv::applicationSupportFolder()).filePath(QStringLiteral("updates/staging")),
                              [](const QString& path) { return pv::launchUrlReportingFailure(path); }});
  });

  pv::StartupHost host;
  host.window = &window;
  host.documents = &documents.application();
  for (pv::MethodChannel* each : {&documents.application(), dictation.get(), clipboard.get(), keychain.get(),
                                  region.get(), sparkle.get()}) {
    host.channels.add(*each);
  }
  host.region = regionReader.get();
  host.services.checkSyncIdentityBinding = pv::launchSyncIdentityBindingCheck(
      std::make_shared<pv::LibsecretStore>(QString::fromLatin1(pv::kSecretService)), host.channels);
  host.services.makeRoot = [](pv::StateContainer& container) { return new pv::PennyvaneApp(container); };
  host.services.afterFirstFrame = pv::launchAfterFirstFrame();
  host.services.makeReminderNotifier = pv::makePlatformReminderNotifier;
  if (pv::StartupProbe::wanted()) {
    host.services.afterFirstFrame.push_back([&probe, &window](pv::StateContainer& container) {
      std::vector<pv::StartupProbe::Visit> visits;
      if (pv::StartupProbe::wantsVisits()) {
        // Nothing, to see the probe's own floor; every section once; then Home again.
        visits.push_back({QStringLiteral("nothing"), [] {}});
        const pv::AppDestinations list = container.read(pv::appDestinationsProvider);
        for (std::size_t i = 1; i <= list.size(); ++i) {
          const int index = static_cast<int>(i % list.size());
          const pv::DestinationId id = list[i % list.size()].id;
          visits.push_back({pv::destinationName(id),
                            [&container, index] { container.set(pv::selectedSectionProvider, index); },
                            [&window, id]() -> QObject* {
                              // The shell has no meta-object of its own: found by its type.
                              for (QWidget* each : window.findChildren<QWidget*>()) {
                                if (const auto* shell = dynamic_cast<const pv::AppShell*>(each)) return shell->page(id);
                              }
                              return nullptr;
                            }});
        }
      }
      probe.countTrimsBy([] { return pv::freeMemoryTrims(); });
      probe.firstFrame(std::move(visits));
    });
  }
  std::unique_ptr<pv::Launch> launch = pv::main(std::move(host));
  const int code = QApplication::exec();
  // The documents close before the process goes; past the limit it goes
  // anyway.
  (void)launch->end(std::chrono::seconds(20));
  launch.reset();
  return code;
}
