#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>

#include <thread>
#include <QTimer>

#include <stdexcept>

#include "cloud/auth/two_step_reset_notice.h"
#include "cloud/auth/kept_sign_in.h"
#include "cloud/auth/rest_auth_service.h"
#include "cloud/blobs/blob_transfer.h"
#include "cloud/blobs/storage_access.h"
#include "cloud/blobs/storage_blob_transports.h"
#include "cloud/testing/fake_object_storage.h"
#include "cloud/testing/fake_document_store.h"
#include "cloud/testing/fake_identity_service.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/encryption_state.h"
#include "core/uid.h"
#include "cloud/testing/recording_password_hash.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "core/testing/fake_clock.h"
#include "keychain/memory_secret_store.h"
#include "app/state/session_state.h"
#include "app/state/database_provider.h"
#include "app/state/telemetry_values.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/database_worker.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "documents/backups/backups_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/interim_services.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/sign_in_services.h"
#include "app/state/telemetry.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "keychain/secret_store_provider.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"
#include "app/state/state_container.h"
#include "app/tests/event_loop.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "app/platform/method_channel.h"
#include "documents/launch/document_open_channel.h"
#include "composition/host_document_open_channel.h"
#include "ui/shell/host/host_channel.h"
#include "ui/shell/duties/duty_services.h"
#include "cloud/sync/live/live_sync_controller.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/sync/loftdesk_sync_kill_switch.h"
#include "import/feeds/server_feature_switch.h"
#include "import/tests/plaid_fixtures.h"
#include <nlohmann/json.hpp>
#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "ui/import/feeds/plaid_connect_section.h"
#include "ui/settings/connections/connections_tab.h"
#include "documents/launch/launch_state.h"
#include "schedule/reminder_check_service.h"
#include "schedule/reminder_notifier.h"
#include "schedule/reminder_plugin_notifier.h"
#include "schedule/reminder_state.h"
#include "ui/cloud/account/dev_sign_in_dialog.h"
#include "ui/cloud/account/second_factor_code_dialog.h"
#include "ui/shell/root/pennyvane_app.h"
#include "composition/app_env.h"
#include "ui/shell/startup/app_main.h"
#include "ui/shell/startup/boot_sequence.h"
#include "ui/shell/startup/bounded_boot_step.h"
#include "update/sparkle/sparkle_bridge.h"
#include "update/sparkle/sparkle_update_notifier.h"
#include "update/sparkle/update_feed_selection.h"
#include "database/testing/settle.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// The lines handed to the print hook while a test runs.
QStringList* recorded = nullptr;

void record(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (recorded != nullptr) recorded->append(message);
}

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded = &lines;
    previous = qInstallMessageHandler(record);
  }
  void TearDown() override {
    qInstallMessageHandler(previous);
    recorded = nullptr;
  }
  template <class F>
  static bool waitUntil(F done) {
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
  }
  [[nodiscard]] QStringList linesWith(const QString& tag) const { return lines.filter(tag); }

  QStringList lines;
  QtMessageHandler previous = nullptr;
  FakeClock clock;
};

TEST_F(Startup, BoundedStepGivesTheValueOrTheFallbackAndNeverFails) {
  struct Case {
    const char* name;
    std::function<QFuture<int>()> step;
    int expected;
    const char* line;  // the diagnostic line's middle, or "" for none
  };
  const Case cases[] = {
      {"on time", [] { return QtFuture::makeReadyFuture(7); }, 7, ""},
      {"fails", [] { return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(std::runtime_error("no keychain"))); }, -1,
       "[Q-380] boot step \"probe\" failed: no keychain"},
      {"throws at once", []() -> QFuture<int> { throw std::runtime_error("bad start"); }, -1,
       "[Q-380] boot step \"probe\" failed: bad start"},
      {"gives nothing", [] { return QFuture<int>(); }, -1, "[Q-380] boot step \"probe\" failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    QFuture<int> result = boundedBootStep<int>(QStringLiteral("probe"), c.step, -1, clock);
    ASSERT_TRUE(waitUntil([&] { return result.isFinished(); }));
    EXPECT_EQ(result.result(), c.expected);
    if (*c.line == '\0') {
      EXPECT_TRUE(linesWith(QStringLiteral("[Q-380]")).isEmpty());
    } else {
      ASSERT_EQ(linesWith(QStringLiteral("[Q-380]")).size(), 1);
      EXPECT_TRUE(linesWith(QStringLiteral("[Q-380]")).front().startsWith(QString::fromUtf8(c.line)));
    }
    EXPECT_EQ(clock.pendingTimers(), 0);
  }
}

TEST_F(Startup, AnOverrunStepGivesTheFallbackAtItsLimitAndItsLateValueIsDropped) {
  QPromise<SyncIdentityBindingResult> late;
  late.start();
  QFuture<SyncIdentityBindingResult> result = boundedBootStep<SyncIdentityBindingResult>(
      QStringLiteral("checkSyncIdentityBinding"), [&] { return late.future(); },
      SyncIdentityBindingResult{SyncIdentityBindingOutcome::skippedIdentifierUnavailable}, clock);
  clock.advance(19'999ms);
  QCoreApplication::processEvents();
  EXPECT_FALSE(result.isFinished());
  clock.advance(1ms);
  ASSERT_TRUE(result.isFinished());
  EXPECT_EQ(result.result().outcome, SyncIdentityBindingOutcome::skippedIdentifierUnavailable);
  EXPECT_THAT(linesWith(QStringLiteral("[Q-380]")),
              ElementsAre(QStringLiteral("[Q-380] boot step \"checkSyncIdentityBinding\" did not complete within 20s "
                                         "— proceeding as if it had not run.")));
  // The step answers at 25 s: nothing changes.
  clock.advance(5s);
  late.addResult(SyncIdentityBindingResult{SyncIdentityBindingOutcome::matched});
  late.finish();
  testsupport::settle();
  EXPECT_EQ(result.result().outcome, SyncIdentityBindingOutcome::skippedIdentifierUnavailable);
  EXPECT_EQ(result.resultCount(), 1);
  EXPECT_EQ(linesWith(QStringLiteral("[Q-380]")).size(), 1);
}

// The give-up hook runs only for a step that overran, once; its failure is
// logged and start-up still gets the fallback.
TEST_F(Startup, TheGiveUpHookRunsOnlyWhenTheLimitPassesFirst) {
  struct Case {
    const char* name;
    bool answers;
    bool hookFails;
  };
  for (const Case& c : {Case{"on time", true, false}, Case{"overran", false, false}, Case{"hook fails", false, true}}) {
    SCOPED_TRACE(c.name);
    lines.clear();
    int gaveUp = 0;
    QPromise<bool> slow;
    slow.start();
    if (c.answers) {
      slow.addResult(true);
      slow.finish();
    }
    QFuture<bool> result = boundedBootStep<bool>(
        QStringLiteral("restoreSignIn"), [&] { return slow.future(); }, false, clock, 20s, [&] {
          ++gaveUp;
          if (c.hookFails) throw std::runtime_error("no restore to drop");
        });
    ASSERT_TRUE(waitUntil([&] { return c.answers ? result.isFinished() : clock.pendingTimers() == 1; }));
    clock.advance(20s);
    ASSERT_TRUE(result.isFinished());
    EXPECT_EQ(result.result(), c.answers);
    EXPECT_EQ(gaveUp, c.answers ? 0 : 1);
    EXPECT_EQ(linesWith(QStringLiteral("[Q-917]")).size(), c.hookFails ? 1 : 0);
    if (c.hookFails) {
      EXPECT_TRUE(linesWith(QStringLiteral("[Q-917]")).front().startsWith(
          QStringLiteral("[Q-917] give-up hook of boot step \"restoreSignIn\" failed: no restore to drop")));
    }
    if (!c.answers) {
      // Its late value changes nothing.
      slow.addResult(true);
      slow.finish();
      testsupport::settle();
      EXPECT_FALSE(result.result());
    }
  }
}

class RecordingDisplay final : public BootDisplay {
 public:
  ~RecordingDisplay() override { delete root; }
  void setRoot(QWidget* next) override {
    delete root;
    root = next;
  }
  QWidget* root = nullptr;
};

TEST_F(Startup, TheAttemptShowsTheRootOrReportsAndShowsTheFailureScreen) {
  struct Case {
    const char* name;
    bool bodyFails;
    bool builderFails;
    bool success, reported, failureShown, exited;
    const char* line;
  };
  const Case cases[] = {
      {"body completes", false, false, true, false, false, false, ""},
      {"body throws", true, false, false, true, true, false, "[Q-422] boot failed, showing the failure UI: seed failed"},
      {"failure screen throws", true, true, false, true, false, true,
       "[Q-422] boot failure UI itself failed: no screen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    RecordingDisplay display;
    bool success = false, reported = false, exited = false;
    BootActions actions;
    actions.body = [&] {
      return c.bodyFails ? QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("seed failed")))
                         : QtFuture::makeReadyFuture();
    };
    actions.failureScreen = [&](const std::exception_ptr&) -> QWidget* {
      if (c.builderFails) throw std::runtime_error("no screen");
      return new QLabel(QStringLiteral("failed"));
    };
    actions.report = [&](const std::exception_ptr& error, const QString&) { reported = error != nullptr; };
    actions.success = [&] { success = true; };
    QFuture<void> attempt = runBootSequence(actions, display, [&] { exited = true; });
    ASSERT_TRUE(waitUntil([&] { return attempt.isFinished(); }));
    EXPECT_EQ(success, c.success);
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(display.root != nullptr, c.failureShown);
    EXPECT_EQ(exited, c.exited);
    const QStringList tagged = linesWith(QStringLiteral("[Q-422]"));
    if (*c.line == '\0') {
      EXPECT_TRUE(tagged.isEmpty());
    } else {
      // The failure line comes first, also when the screen then fails.
      ASSERT_FALSE(tagged.isEmpty());
      EXPECT_TRUE(tagged.front().startsWith(QStringLiteral("[Q-422] boot failed, showing the failure UI: seed failed")));
      EXPECT_TRUE(tagged.back().startsWith(QString::fromUtf8(c.line))) << tagged.back().toStdString();
    }
  }
}

TEST_F(Startup, TheHostHoldsDocumentsUntilReadyFilesFirst) {
  DocumentsHostChannel channel;
  QStringList calls;
  channel.application().setMethodCallHandler([&](const QString& method, const QVariant& argument) {
    calls << method + QLatin1Char(' ') + argument.toString();
    return replyValue();
  });
  channel.openUrl(QStringLiteral("pennyvane-loftdesk://splits/join?claimToken=t"));
  channel.openFile(QStringLiteral("/a.pvdb"));
  channel.openFile(QStringLiteral("/b.pvdb"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(calls.isEmpty());

  QFuture<MethodReply> ready = channel.application().invokeMethod(QStringLiteral("ready"));
  EXPECT_FALSE(channel.uiReady()) << "answered inside the call";
  ASSERT_TRUE(waitUntil([&] { return ready.isFinished(); }));
  // The reply comes after the flush.
  EXPECT_EQ(ready.result(), MethodReply(QVariant()));
  EXPECT_THAT(calls, ElementsAre(QStringLiteral("openFile /a.pvdb"), QStringLiteral("openFile /b.pvdb"),
                                 QStringLiteral("openUrl pennyvane-loftdesk://splits/join?claimToken=t")));
  channel.openFile(QStringLiteral("/c.pvdb"));
  ASSERT_TRUE(waitUntil([&] { return calls.size() == 4; }));
  EXPECT_EQ(calls.back(), QStringLiteral("openFile /c.pvdb"));

  // A second "ready" sends nothing; other methods are not implemented.
  QFuture<MethodReply> again = channel.application().invokeMethod(QStringLiteral("ready"));
  QFuture<MethodReply> other = channel.application().invokeMethod(QStringLiteral("openFile"), QStringLiteral("/x"));
  ASSERT_TRUE(waitUntil([&] { return again.isFinished() && other.isFinished(); }));
  EXPECT_EQ(again.result(), MethodReply(QVariant()));
  EXPECT_EQ(other.result(), MethodReply(MethodNotImplemented{}));
  EXPECT_EQ(calls.size(), 4);
}

TEST_F(Startup, TheApplicationsReadyFinishesWithTheHostsReply) {
  DocumentsHostChannel channel;
  const std::shared_ptr<DocumentOpenChannel> open = documentOpenChannelOver(channel.application());
  QFuture<void> ready = open->ready();
  ASSERT_TRUE(waitUntil([&] { return ready.isFinished(); }));
  EXPECT_NO_THROW(ready.waitForFinished());
  EXPECT_TRUE(channel.uiReady());

  // An end with no host behind it answers "not implemented", which fails.
  auto [hostless, application] = MethodChannel::makePair(QString::fromLatin1(kDocumentsChannel));
  hostless.reset();
  QFuture<void> unanswered = documentOpenChannelOver(*application)->ready();
  ASSERT_TRUE(waitUntil([&] { return unanswered.isFinished(); }));
  EXPECT_THROW(unanswered.waitForFinished(), MethodCallFailed);
}

TEST_F(Startup, TheFailureScreenNotesARequestedDocumentAndQuitsOrRetries) {
  DocumentsHostChannel channel;
  channel.openFile(QStringLiteral("/held.pvdb"));  // held until the screen says it is ready
  int retries = 0, exits = 0;
  BootFailureApp screen([&] { ++retries; }, &channel.application(), [&] { ++exits; });
  screen.resize(900, 600);
  screen.show();
  auto* message = screen.findChild<QLabel*>(QStringLiteral("friendlyErrorMessage"));
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("friendlyErrorTitle"))->text(), BootFailureApp::kTitle);
  ASSERT_TRUE(waitUntil([&] { return screen.documentRequested(); }));
  EXPECT_TRUE(channel.uiReady());
  EXPECT_EQ(message->text(), BootFailureApp::kBodyDocumentRequested);
  testsupport::saveScreenshot(screen, QStringLiteral("boot_failure"));

  channel.application().setMethodCallHandler({});
  DocumentsHostChannel fresh;
  BootFailureApp quiet([&] { ++retries; }, &fresh.application(), [&] { ++exits; });
  auto* quietMessage = quiet.findChild<QLabel*>(QStringLiteral("friendlyErrorMessage"));
  EXPECT_EQ(quietMessage->text(), BootFailureApp::kBody);
  ASSERT_TRUE(waitUntil([&] { return fresh.uiReady(); }));
  QCoreApplication::processEvents();
  EXPECT_EQ(quietMessage->text(), BootFailureApp::kBody);
  fresh.openUrl(QStringLiteral("pennyvane-loftdesk://x"));
  ASSERT_TRUE(waitUntil([&] { return quiet.documentRequested(); }));
  EXPECT_EQ(quietMessage->text(), BootFailureApp::kBodyDocumentRequested);

  QTest::mouseClick(quiet.findChild<QPushButton*>(QStringLiteral("friendlyErrorRetry")), Qt::LeftButton);
  EXPECT_EQ(retries, 0);  // started from the event loop, not inside the click
  ASSERT_TRUE(waitUntil([&] { return retries == 1; }));
  QTest::mouseClick(quiet.findChild<QPushButton*>(QStringLiteral("friendlyErrorQuit")), Qt::LeftButton);
  EXPECT_EQ(exits, 1);
}

TEST_F(Startup, QuitOnTheFailureScreenEndsTheProgramWithCodeOne) {
  QProcess probe;
  probe.setProgram(qEnvironmentVariable("PV_BOOT_FAILURE_PROBE"));
  probe.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  probe.start();
  ASSERT_TRUE(probe.waitForFinished(30'000)) << probe.errorString().toStdString();
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 1);
}

class LaunchSequence : public Startup {
 protected:
  // The launch's file writes (window bounds, the default document) run on the
  // pool: they end before the folder goes, or they leave it behind.
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    Startup::TearDown();
  }
  StartupHost host() {
    StartupHost h;
    h.window = &window;
    h.documents = &documents.application();
    h.supportFolder = folder.path();
    h.clock = std::make_shared<FakeClock>();
    h.installPrintHook = [] { qInstallMessageHandler(record); };
    h.exitNonZero = [this] { ++exits; };
    return h;
  }

  QTemporaryDir folder;
  QMainWindow window;
  DocumentsHostChannel documents;
  int exits = 0;
};

TEST_F(LaunchSequence, WithoutCloudTheWindowOpensWithItsDefaultsAndRunsTheFirstFrameActions) {
  StartupHost h = host();
  QStringList afterFrame;
  h.services.afterFirstFrame = {[&](StateContainer&) { afterFrame << QStringLiteral("channel"); },
                                [&](StateContainer&) { afterFrame << QStringLiteral("restore"); }};
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  EXPECT_FALSE(launch->cloudReady());
  EXPECT_EQ(linesWith(QStringLiteral("PROD Firebase init failed, staying stubbed: ")).size(), 1);
  ASSERT_NE(launch->container(), nullptr);
  EXPECT_EQ(launch->container()->read(plaidBackendSwitchProvider), nullptr) << "no cloud: no server switch";
  EXPECT_EQ(launch->container()->read(loftdeskSyncKillSwitchProvider), nullptr) << "no cloud: live sync not armed";
  EXPECT_FALSE(launch->container()->holds(liveSyncControllerProvider));
  EXPECT_FALSE(launch->container()->read(loftdeskSyncGateOpenProvider));
  EXPECT_EQ(launch->container()->read(storageAccessProvider), StorageAccess{}) << "no cloud: no storage";
  EXPECT_EQ(launch->container()->read(blobStorageTransportProvider), nullptr);
  EXPECT_EQ(launch->container()->read(partitionBlobStorageTransportProvider), nullptr);
  EXPECT_FALSE(launch->container()->read(plaidBankFeedsOfferedProvider));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Pennyvane Loftdesk"));
  EXPECT_EQ(window.size(), QSize(1180, 760));
  EXPECT_EQ(window.minimumSize(), QSize(960, 640));
  ASSERT_NE(window.centralWidget(), nullptr);
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("applicationRoot"));
  ASSERT_TRUE(waitUntil([&] { return afterFrame.size() == 2; }));
  EXPECT_THAT(afterFrame, ElementsAre(QStringLiteral("channel"), QStringLiteral("restore")));
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(exits, 0);
  // The session is the document manager's, over the default document.
  const DocumentManager& manager = documentManagerOf(*launch->container());
  EXPECT_EQ(manager.defaultDocumentPath(), QDir(folder.path()).filePath(QStringLiteral("Pennyvane/pennyvane.db")));
  EXPECT_TRUE(QFileInfo::exists(manager.defaultDocumentPath()));
}

TEST_F(LaunchSequence, TheApplicationReachesTheHostsChannelsByName) {
  auto [clipboardHost, clipboard] = MethodChannel::makePair(QString::fromLatin1(kSecretClipboardChannel));
  clipboardHost->setMethodCallHandler([](const QString& method, const QVariant&) {
    return method == QLatin1String("copy") ? replyValue(41) : replyNotImplemented();
  });
  StartupHost h = host();
  h.channels.add(documents.application());
  h.channels.add(*clipboard);
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  ASSERT_NE(launch->container(), nullptr);
  const HostChannels channels = launch->container()->read(hostChannelsProvider);
  EXPECT_EQ(channels.find(QString::fromLatin1(kDocumentsChannel)), &documents.application());
  EXPECT_EQ(channels.find(QString::fromLatin1(kSecretClipboardChannel)), clipboard.get());
  EXPECT_EQ(channels.find(QString::fromLatin1(kRegionChannel)), nullptr);
  // The concealed clipboard is the host's.
  QFuture<int> copied = launch->container()->read(secretClipboardProvider)->copy(QStringLiteral("KEY"));
  ASSERT_TRUE(waitUntil([&] { return copied.isFinished(); }));
  EXPECT_EQ(copied.result(), 41);
}

// Records the context of each error it is given.
class ContextRecorder final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr& error, const QString&, const CrashReportOptions& options) override {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      seen << options.context.value_or(QString()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  QStringList seen;
};

TEST_F(LaunchSequence, TheBindingCheckRunsAtLaunchAndTheWipesFailuresReachTheCrashReporter) {
  // A failure from before the reporter existed is handed to it once installed.
  setSyncIdentityWipeEnumerationFailureReporter({});
  processSyncIdentityWipeState()->report(std::make_exception_ptr(Error("the keychain was locked")), {});
  auto recorder = std::make_shared<ContextRecorder>();
  StartupHost h = host();
  QStringList asked;
  h.services.checkSyncIdentityBinding = [&](const QString& supportFolder, const std::optional<QString>&) {
    asked << supportFolder;
    return QtFuture::makeReadyFuture(SyncIdentityBindingResult{SyncIdentityBindingOutcome::mismatchWiped});
  };
  h.services.overrides.push_back(Override::of(
      crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                 QStringLiteral("crashReporterProvider"),
                                 [recorder](Ref&) -> std::shared_ptr<CrashReporter> { return recorder; })));
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  EXPECT_EQ(asked, QStringList{folder.path()});
  EXPECT_EQ(launch->container()->read(syncIdentityBindingResultProvider),
            std::optional<SyncIdentityBindingResult>(SyncIdentityBindingResult{SyncIdentityBindingOutcome::mismatchWiped}));
  EXPECT_EQ(recorder->seen, QStringList{QStringLiteral("syncIdentityWipeEnumeration: the keychain was locked")});
  processSyncIdentityWipeState()->report(std::make_exception_ptr(Error("later")), {});
  EXPECT_EQ(recorder->seen.size(), 2);
  setSyncIdentityWipeEnumerationFailureReporter({});
}

TEST_F(LaunchSequence, WithTheHostsUpdaterTheUpdateStatusConfiguresItAfterTheFirstFrame) {
  auto [updatesHost, updates] = MethodChannel::makePair(QString::fromLatin1(kSparkleChannel));
  QStringList calls;
  updatesHost->setMethodCallHandler([&](const QString& method, const QVariant&) {
    calls << method;
    return replyValue(QVariantMap{{QStringLiteral("state"), QStringLiteral("idle")}});
  });
  StartupHost h = host();
  h.channels.add(*updates);
  const QString hex(64, u'a');
  h.services.overrides.push_back(Override::of(
      updateBuildSettingsProvider,
      ComputedProvider<UpdateBuildSettings>(QStringLiteral("updateBuildSettingsProvider"), [hex](Ref&) {
        return UpdateBuildSettings{QStringLiteral("updates.example.org"), hex, hex, QStringLiteral("key")};
      })));
  bool framed = false;
  h.services.afterFirstFrame = {[&](StateContainer&) {
    framed = true;
    EXPECT_TRUE(calls.isEmpty());
  }};
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  ASSERT_TRUE(waitUntil([&] { return framed && calls == QStringList{QStringLiteral("configure")}; }));
  EXPECT_NE(dynamic_cast<SparkleUpdateEngineStatusNotifier*>(
                &launch->container()->controller(updateEngineStatusProvider)),
            nullptr);
}

TEST_F(LaunchSequence, AFailedAttemptShowsTheFailureScreenAndTryAgainShowsTheRoot) {
  QFile saved(QDir(folder.path()).filePath(QStringLiteral("window_state.json")));
  ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
  saved.write(R"({"x": 40, "y": 50, "width": 1000, "height": 700})");
  saved.close();
  StartupHost h = host();
  int roots = 0;
  h.services.makeRoot = [&](StateContainer&) -> QWidget* {
    if (++roots == 1) throw std::runtime_error("root failed");
    return new QWidget();
  };
  bool afterFrame = false;
  h.services.afterFirstFrame = {[&](StateContainer&) { afterFrame = true; }};
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  EXPECT_EQ(window.size(), QSize(1000, 700));
  ASSERT_NE(window.findChild<BootFailureApp*>(), nullptr);
  EXPECT_EQ(linesWith(QStringLiteral("[Q-422] boot failed")).size(), 1);
  QPointer<BootFailureApp> screen = window.findChild<BootFailureApp*>();
  documents.openFile(QStringLiteral("/wanted.pvdb"));
  EXPECT_TRUE(waitUntil([&] { return screen && screen->documentRequested(); }));

  QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("friendlyErrorRetry")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return afterFrame; }));
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("applicationRoot"));
  EXPECT_EQ(exits, 0);
}

TEST_F(LaunchSequence, TheRootCoversTheWindowUntilTheLaunchHasSettled) {
  const QString gone = QDir(folder.path()).filePath(QStringLiteral("gone.pvdb"));
  const QString store = QDir(folder.path()).filePath(QStringLiteral("Pennyvane/last_active_document.json"));
  QDir().mkpath(QFileInfo(store).path());
  QFile stored(store);
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
  stored.write(QByteArray(R"({"path": ")") + gone.toUtf8() + "\"}");
  stored.close();
  StartupHost h = host();
  std::optional<PennyvaneApp::Page> first;
  h.services.makeRoot = [&first](StateContainer& container) {
    auto* made = new PennyvaneApp(container);
    first = made->page();
    return made;
  };
  h.services.afterFirstFrame = launchAfterFirstFrame();
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  auto* root = dynamic_cast<PennyvaneApp*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(first, PennyvaneApp::Page::launchPlaceholder);

  ASSERT_TRUE(waitUntil([&] { return root->page() == PennyvaneApp::Page::shell; }));
  StateContainer& container = *launch->container();
  EXPECT_FALSE(container.read(launchCoverProvider));
  EXPECT_FALSE(container.read(launchFileCoverProvider));
  const std::optional<QFuture<void>> settled = container.read(launchDocumentSettledProvider);
  ASSERT_TRUE(settled.has_value());
  EXPECT_TRUE(settled->isFinished());
  // The stored document went away: the menu bar shows why, as a failure.
  EXPECT_FALSE(container.read(documentOpenErrorProvider).has_value());
  auto* messages = dynamic_cast<SnackBarHost*>(window.findChild<QWidget*>(QStringLiteral("messageArea")));
  ASSERT_NE(messages, nullptr);
  ASSERT_NE(messages->current(), nullptr);
  EXPECT_TRUE(messages->current()->content().persistent);
  ASSERT_TRUE(waitUntil([&] {
    QFile now(store);
    return now.open(QIODevice::ReadOnly) && now.readAll() == R"({"default":true})";
  }));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Pennyvane Loftdesk"));
  ASSERT_TRUE(testsupport::passQueuedWork());
  testsupport::saveScreenshot(window, QStringLiteral("launch_settled_shell"));

  // Closing the document shows the welcome page, which goes on with the
  // default document.
  (void)documentManagerOf(container).closeDocument();
  ASSERT_TRUE(waitUntil([&] { return root->page() == PennyvaneApp::Page::welcome; }));
  auto* goOn = root->findChild<QPushButton*>(QStringLiteral("welcomeContinueDefault"));
  ASSERT_NE(goOn, nullptr);
  QTest::mouseClick(goOn, Qt::LeftButton);
  EXPECT_EQ(root->page(), PennyvaneApp::Page::shell);
}

// The default document's chain asks it first; it then holds the document's
// worker busy, as the quick check of a large file does, until let go.
class WorkerHoldingProbe final : public ImportStashProbe {
 public:
  QFuture<StashProbe> probe(const QString&, const std::optional<QByteArray>&) override {
    if (AppDatabase* const db = database ? database() : nullptr) {
      held = db->run<int>([gate = gate](Connection&) {
        gate->acquire();
        return 0;
      });
    }
    return QtFuture::makeReadyFuture(StashProbe::notDue);
  }
  std::function<AppDatabase*()> database;
  std::shared_ptr<QSemaphore> gate = std::make_shared<QSemaphore>();
  QFuture<int> held;
};

TEST_F(LaunchSequence, TheFirstFrameAndTheMachinesThemeDoNotWaitForTheDocumentsCheck) {
  // A default document from an earlier run (so its chain probes it) and the
  // theme chosen then.
  const QString supportFolder = QDir(folder.path()).filePath(QStringLiteral("Pennyvane"));
  QDir().mkpath(supportFolder);
  QFile earlier(QDir(supportFolder).filePath(QStringLiteral("pennyvane.db")));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));  // empty: a database without tables
  earlier.close();
  QFile theme(QDir(supportFolder).filePath(QString::fromLatin1(kThemeFile)));
  ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
  theme.write(R"({"theme":"copper||2|0"})");
  theme.close();

  auto probe = std::make_shared<WorkerHoldingProbe>();
  StartupHost h = host();
  h.services.overrides.push_back(Override::of(
      documentManagerServicesProvider,
      ComputedProvider<std::shared_ptr<DocumentManagerServices>>(QStringLiteral("documentManagerServicesProvider"),
                                                                 [probe](Ref& ref) {
                                                                   auto services = defaultDocumentManagerServices(
                                                                       ref.watch(backupServiceProvider));
                                                                   services->stashProbe = probe;
                                                                   return services;
                                                                 })));
  bool framed = false;
  h.services.afterFirstFrame = {[&](StateContainer&) { framed = true; }};
  std::unique_ptr<Launch> launch = main(std::move(h));
  probe->database = [&launch] { return launch->container()->read(databaseProvider); };
  const auto letGo = qScopeGuard([probe] { probe->gate->release(); });

  ASSERT_TRUE(waitUntil([&] { return framed; }));
  ASSERT_TRUE(probe->held.isValid()) << "the worker was held from the chain's first step";
  EXPECT_FALSE(probe->held.isFinished());
  EXPECT_EQ(window.centralWidget()->objectName(), QStringLiteral("applicationRoot"));
  StateContainer& container = *launch->container();
  EXPECT_EQ(container.read(themeControllerProvider).presetId, QStringLiteral("copper"));
  EXPECT_EQ(container.read(themeControllerProvider).mode, ThemeMode::dark);

  // Let go, the check and the rest of the chain run as before.
  probe->gate->release();
  const QFuture<void> chain = documentManagerOf(container).defaultDocumentChain();
  ASSERT_TRUE(waitUntil([&] { return chain.isFinished(); }));
  EXPECT_FALSE(container.read(documentOpenErrorProvider).has_value());
  EXPECT_EQ(container.read(themeControllerProvider).presetId, QStringLiteral("copper"));
}

// A quit with a fresh document open and busy, and a write to it queued: the
// run ends once the document has closed and its worker thread has gone, and
// the write is in the file. The onboarding chooser over the window holds
// the document until the chooser goes, and the worker's task waits for this
// event loop.
TEST_F(LaunchSequence, TheRunsEndWaitsUntilTheOpenDocumentHasClosedAndKeepsItsQueuedWrite) {
  StartupHost h = host();
  h.services.makeRoot = [](StateContainer& container) { return new PennyvaneApp(container); };
  h.services.afterFirstFrame = launchAfterFirstFrame();
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  ASSERT_TRUE(waitUntil([&] { return window.findChild<QWidget*>(QStringLiteral("onboardingChooser")) != nullptr; }));
  StateContainer& container = *launch->container();
  const QString path = documentManagerOf(container).defaultDocumentPath();
  AppDatabase* const open = container.read(databaseProvider);
  ASSERT_NE(open, nullptr);
  const std::weak_ptr<AppDatabase> db = container.read(documentManagerProvider).database;
  auto gate = std::make_shared<QSemaphore>();
  const QFuture<int> busy = open->run<int>([gate](Connection&) {
    gate->acquire();
    return 0;
  });
  const QFuture<void> queued = open->setSetting(QStringLiteral("test.queued"), QStringLiteral("kept"));
  QTimer::singleShot(100ms, [gate] { gate->release(); });
  // A watcher that finished in a turn of the event loop just before the
  // end, its deletion still queued, holds what its action took.
  bool watched = false;
  whenFinished(QtFuture::makeReadyFuture(), [&watched, held = db.lock()](const QFuture<void>&) { watched = true; });
  QCoreApplication::sendPostedEvents(nullptr, QEvent::FutureCallOut);
  ASSERT_TRUE(watched);

  EXPECT_TRUE(launch->end(60s));
  EXPECT_TRUE(db.expired());
  EXPECT_EQ(DatabaseWorker::liveCount(), 0U);
  EXPECT_TRUE(busy.isFinished());
  EXPECT_TRUE(queued.isFinished());
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(window.centralWidget(), nullptr);
  EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("onboardingChooser")), nullptr);
  Connection file = Connection::open(path, Connection::OpenMode::readOnly);
  Statement kept = file.prepare("SELECT value FROM settings WHERE key = 'test.queued'");
  ASSERT_TRUE(kept.step());
  EXPECT_EQ(kept.row().text(0), QStringLiteral("kept"));
}

// A notifier whose initialize() succeeds or fails as told.
class StartupNotifier final : public ReminderNotifier {
 public:
  explicit StartupNotifier(bool starts) : starts_(starts) {}
  QFuture<void> initialize() override {
    ++initialized;
    if (starts_) return QtFuture::makeReadyFuture();
    return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("no notification service")));
  }
  QFuture<ReminderNotificationCapability> checkAvailability() override {
    return QtFuture::makeReadyFuture(ReminderNotificationCapability::notRequested);
  }
  QFuture<ReminderNotificationCapability> requestPermission() override { return checkAvailability(); }
  QFuture<ReminderShowResult> show(const QString&, int, const QString&) override {
    return QtFuture::makeReadyFuture(ReminderShowResult::failed);
  }
  int initialized = 0;

 private:
  bool starts_;
};

TEST_F(LaunchSequence, AReminderNotifierThatInitialisesReplacesTheDefaultAndTheChecksRunForTheWholeRun) {
  for (const bool starts : {true, false}) {
    SCOPED_TRACE(starts ? "initialises" : "fails");
    lines.clear();
    StartupHost h = host();
    auto made = std::make_shared<StartupNotifier>(starts);
    h.services.makeReminderNotifier = [made] { return made; };
    std::unique_ptr<Launch> launch = main(std::move(h));
    ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
    EXPECT_EQ(made->initialized, 1);
    StateContainer& container = *launch->container();
    const std::shared_ptr<ReminderNotifier> notifier = container.read(reminderNotifierProvider);
    if (starts) {
      EXPECT_EQ(notifier, made);
      EXPECT_TRUE(linesWith(QStringLiteral("initializeReminderNotifier")).isEmpty());
    } else {
      auto* fallback = dynamic_cast<PluginReminderNotifier*>(notifier.get());
      ASSERT_NE(fallback, nullptr) << "the default notifier stays";
      EXPECT_FALSE(fallback->ready());
      EXPECT_EQ(linesWith(QStringLiteral("[Q-380] boot step \"initializeReminderNotifier\" failed")).size(), 1);
    }
    EXPECT_TRUE(container.holds(reminderCheckServiceProvider));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pennyvane Loftdesk")) << "start-up went on";
    launch.reset();
  }
}

TEST_F(LaunchSequence, ACloudBoundToAnotherProjectStopsStartUp) {
  StartupHost h = host();
  h.cloud = {QStringLiteral("key"), QStringLiteral("app"), QStringLiteral("sender"), QStringLiteral("pv-prod"),
             QStringLiteral("bucket"), QStringLiteral("bundle")};
  h.services.initializeCloud = [](const CloudConfiguration&) { return QStringLiteral("pv-other"); };
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(launch->started().isFinished());
  EXPECT_THROW(launch->started().waitForFinished(), StateError);
  EXPECT_EQ(launch->container(), nullptr);
  EXPECT_EQ(window.centralWidget(), nullptr);
}

// A keychain whose reads wait until the test answers them.
class HeldSecretStore final : public MemorySecretStore {
 public:
  [[nodiscard]] QFuture<std::optional<QString>> read(const QString&) override {
    held.start();
    return held.future();
  }
  QPromise<std::optional<QString>> held;
};

class CloudLaunch : public LaunchSequence {
 protected:
  StartupHost cloudHost(std::shared_ptr<SecretStore> keychain) {
    StartupHost h = host();
    h.cloud = {QString::fromStdString(fake.apiKey()), QStringLiteral("app"), QStringLiteral("sender"),
               QStringLiteral("pv-prod"), QStringLiteral("bucket"), QStringLiteral("bundle"), fake.origin(),
               fake.origin(), store.origin()};
    h.clock = clock;
    h.services.keychain = std::move(keychain);
    return h;
  }
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  testing::FakeIdentityService fake;
  // On this machine, taking the identity service's tokens as they come.
  testing::FakeDocumentStore store{"pv-prod"};

  CloudLaunch() {
    store.setTokenResolver([](const std::string& token) -> std::optional<std::string> {
      return token.empty() ? std::nullopt : std::optional<std::string>("restored");
    });
    store.allowReadsByAnyone("feature_flags");
  }
};

TEST_F(CloudLaunch, TheKeptSignInIsRestoredRevalidatedAndTheLifecycleFollowsTheApplication) {
  auto keychain = std::make_shared<MemorySecretStore>();
  const std::string uid = fake.addAccount("ada@example.com", "pw-1234");
  {
    const QUrl origin(fake.origin());
    RestAuthService before(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                           std::make_shared<UserInitiatedSignOut>(), keychain, clock, true);
    QFuture<void> signedIn = before.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  }
  std::unique_ptr<Launch> launch = main(cloudHost(keychain));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  EXPECT_TRUE(launch->cloudReady());
  StateContainer& container = *launch->container();
  const auto auth = std::dynamic_pointer_cast<RestAuthService>(container.read(authServiceProvider));
  ASSERT_NE(auth, nullptr);
  EXPECT_EQ(container.read(currentUserUidProvider), QString::fromStdString(uid));
  EXPECT_TRUE(waitUntil([&] { return fake.calls("/v1/token") == 1; })) << "the revalidator refreshed the token";
  EXPECT_TRUE(linesWith(QStringLiteral("restoreSignIn")).isEmpty());
  // The store's two-step reset notice source follows the restored user.
  const auto notices =
      std::dynamic_pointer_cast<FirestoreTwoStepResetNoticeSource>(container.read(twoStepResetNoticeSourceProvider));
  ASSERT_NE(notices, nullptr);
  EXPECT_EQ(notices->watchedUid(), QString::fromStdString(uid));

  // The installed sign-in actions share the service and its flag: their
  // sign-out is the user's own.
  const std::function<QFuture<void>()> signOut = signOutActionFor(container.read(signInActionsProvider));
  ASSERT_TRUE(signOut);
  EXPECT_NE(container.read(accountBasicsProvider), nullptr);
  EXPECT_NE(container.read(providerAccountActionsProvider), nullptr);
  // So do the second-factor actions: the restored user's factors are listed.
  const std::shared_ptr<SecondFactorActions> factors = container.read(secondFactorActionsProvider);
  ASSERT_NE(factors, nullptr);
  QFuture<QList<SecondFactorHint>> listed = factors->listFactors();
  ASSERT_TRUE(waitUntil([&] { return listed.isFinished(); }));
  ASSERT_EQ(listed.resultCount(), 1);
  EXPECT_TRUE(listed.result().isEmpty());
  QFuture<void> signedOut = signOut();
  ASSERT_TRUE(waitUntil([&] { return signedOut.isFinished(); }));
  const AuthSession* session = container.read(authSessionProvider).dataOrNull();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(*session, AuthSession::signedOut());
  EXPECT_EQ(notices->watchedUid(), std::nullopt);

  for (const auto& [state, expected] : {std::pair{Qt::ApplicationHidden, AppLifecycleState::hidden},
                                        std::pair{Qt::ApplicationActive, AppLifecycleState::resumed},
                                        std::pair{Qt::ApplicationSuspended, AppLifecycleState::paused},
                                        std::pair{Qt::ApplicationInactive, AppLifecycleState::inactive}}) {
    Q_EMIT qGuiApp->applicationStateChanged(state);
    EXPECT_EQ(container.read(appLifecycleProvider)->state(), expected);
  }
  launch.reset();
}

// The protection offer asks for this device's enrolment id: the launch gives
// the one the device key store keeps in the keychain for the signed-in user.
TEST_F(CloudLaunch, TheSignedInUsersEnrolmentIdComesFromTheKeychain) {
  auto keychain = std::make_shared<MemorySecretStore>();
  const std::string uid = fake.addAccount("ada@example.com", "pw-1234");
  {
    const QUrl origin(fake.origin());
    RestAuthService before(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                           std::make_shared<UserInitiatedSignOut>(), keychain, clock, true);
    QFuture<void> signedIn = before.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  }
  StartupHost h = cloudHost(keychain);
  h.services.overrides.push_back(Override::of(
      secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                               QStringLiteral("secretStoreProvider"), [keychain](Ref&) { return keychain; })));
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  ASSERT_EQ(container.read(currentUserUidProvider), QString::fromStdString(uid));
  QFuture<QString> id = settledValueOf(container, enrollmentDeviceIdProvider);
  ASSERT_TRUE(waitUntil([&] { return id.isFinished(); }));
  ASSERT_EQ(failureOf(id), nullptr) << errorText(failureOf(id)).toStdString();
  EXPECT_FALSE(id.result().isEmpty());
  QFuture<QString> kept =
      DeviceKeyStore(container.read(keychainKeyValueStoreProvider)).ensureDeviceId(QString::fromStdString(uid));
  ASSERT_TRUE(waitUntil([&] { return kept.isFinished(); }));
  EXPECT_EQ(kept.result(), id.result());
  launch.reset();
}

// A run against a development project has only the development sign-in,
// and a challenged sign-in asks for its code over the window.
TEST_F(CloudLaunch, ADevelopmentProjectGetsOnlyTheDevelopmentSignInWithTheCodePromptOverTheWindow) {
  const std::string uid = fake.addAccount("ada@example.com", "pw-1234", true);
  fake.addTotpFactor(uid, "Phone app", "12345678901234567890");
  StartupHost h = cloudHost(std::make_shared<MemorySecretStore>());
  h.cloud.projectId = QStringLiteral("pv-dev");
  h.cloud.developmentProjectId = QStringLiteral("pv-dev");
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  EXPECT_EQ(container.read(signInActionsProvider), nullptr);
  EXPECT_EQ(container.read(secondFactorActionsProvider), nullptr);
  EXPECT_EQ(container.read(devCloudProjectIdProvider), QStringLiteral("pv-dev"));
  EXPECT_NE(container.read(accountDeletionActionsProvider), nullptr) << "made over the development actions";
  const std::shared_ptr<FirebaseAuthActions> dev = container.read(devAuthActionsProvider);
  ASSERT_NE(dev, nullptr);

  const QFuture<void> signedIn = dev->signInWithEmailAndPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
  QPointer<SecondFactorCodeDialog> prompt;
  ASSERT_TRUE(waitUntil([&] { return !(prompt = window.findChild<SecondFactorCodeDialog*>()).isNull(); }));
  prompt->findChild<QPushButton*>(QStringLiteral("second-factor-cancel"))->click();
  ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  EXPECT_NE(failureOf(signedIn), nullptr) << "cancelled";
  launch.reset();
}

TEST_F(CloudLaunch, ARestoreTheKeychainHoldsBackIsGivenUpAtItsLimitAndItsLateAnswerDropped) {
  auto keychain = std::make_shared<HeldSecretStore>();
  std::unique_ptr<Launch> launch = main(cloudHost(keychain));
  ASSERT_TRUE(waitUntil([&] { return clock->pendingTimers() == 1; }));
  EXPECT_EQ(launch->container(), nullptr) << "start-up waits for the restore";
  clock->advance(kBootStepLimit);
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  EXPECT_EQ(linesWith(QStringLiteral("[Q-380] boot step \"restoreSignIn\" did not complete within 20s")).size(), 1);
  StateContainer& container = *launch->container();
  keychain->held.addResult(keptSignInText(KeptSignIn{QStringLiteral("u1"), std::nullopt, false, {}, QStringLiteral("r")}));
  keychain->held.finish();
  testsupport::settle();
  EXPECT_FALSE(container.read(authServiceProvider)->current().signedIn());
  EXPECT_EQ(container.read(currentUserUidProvider), std::nullopt);
  launch.reset();
}

TEST_F(CloudLaunch, AnAddressThatIsNotHttpsLeavesTheCloudOut) {
  StartupHost h = cloudHost(std::make_shared<MemorySecretStore>());
  h.cloud.identityOrigin = QStringLiteral("http://identity.example.com");
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  EXPECT_FALSE(launch->cloudReady());
  EXPECT_EQ(linesWith(QStringLiteral("PROD Firebase init failed, staying stubbed: identityOrigin: must be")).size(), 1);
  EXPECT_NE(std::dynamic_pointer_cast<StubAuthService>(launch->container()->read(authServiceProvider)), nullptr);
  EXPECT_EQ(launch->container()->read(secondFactorActionsProvider), nullptr);
  EXPECT_TRUE(launch->container()->read(twoStepResetNoticeSourceProvider)->isEmpty());
  launch.reset();
}

TEST_F(CloudLaunch, TheStorageTransportsReachTheConfiguredBucketWithTheSignedInUsersToken) {
  auto keychain = std::make_shared<MemorySecretStore>();
  const std::string signedInUid = fake.addAccount("ada@example.com", "pw-1234");
  testing::FakeObjectStorage storage;
  storage.setTokenResolver([signedInUid](const std::string& token) -> std::optional<std::string> {
    return token.empty() ? std::nullopt : std::optional<std::string>(signedInUid);
  });
  {
    const QUrl origin(fake.origin());
    RestAuthService before(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                           std::make_shared<UserInitiatedSignOut>(), keychain, clock, true);
    QFuture<void> signedIn = before.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  }
  StartupHost h = cloudHost(keychain);
  h.cloud.storageOrigin = storage.origin();
  h.cloud.storageBucket = QString::fromStdString(storage.bucket());
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  EXPECT_EQ(container.read(storageAccessProvider),
            (StorageAccess{QUrl(storage.origin()), QString::fromStdString(storage.bucket()), true}));
  ASSERT_NE(container.read(partitionBlobStorageTransportProvider), nullptr);
  const std::shared_ptr<BlobStorageTransport> transport = container.read(blobStorageTransportProvider);
  ASSERT_NE(transport, nullptr);
  const QString uid = QString::fromStdString(signedInUid);
  QFuture<void> uploaded = transport->uploadChunk(QStringLiteral("b1"), "chunk", 0, QStringLiteral("doc1"), uid);
  ASSERT_TRUE(waitUntil([&] { return uploaded.isFinished(); }));
  EXPECT_EQ(failureOf(uploaded), nullptr) << errorText(failureOf(uploaded)).toStdString();
  EXPECT_EQ(storage.objectBytes("sync_blobs/" + signedInUid + "/doc1/b1/0"), "chunk");
  launch.reset();
}

TEST_F(CloudLaunch, TheServerSwitchIsMadeWithTheCloudAndFollowsSignIn) {
  store.putDocument("feature_flags/plaid_backend", R"({"enabled":{"booleanValue":true}})");
  auto keychain = std::make_shared<MemorySecretStore>();
  fake.addAccount("ada@example.com", "pw-1234");
  {
    const QUrl origin(fake.origin());
    RestAuthService before(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                           std::make_shared<UserInitiatedSignOut>(), keychain, clock, true);
    QFuture<void> signedIn = before.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  }
  std::unique_ptr<Launch> launch = main(cloudHost(keychain));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  const std::shared_ptr<ServerFeatureSwitch> serverSwitch = container.read(plaidBackendSwitchProvider);
  ASSERT_NE(serverSwitch, nullptr);
  EXPECT_EQ(container.read(plaidBackendSwitchProvider), serverSwitch) << "one switch";
  StateSubscription offer =
      container.listen(plaidBankFeedsOfferedProvider, [](const bool*, const bool&) {}, true);
  EXPECT_TRUE(waitUntil([&] { return container.read(plaidBankFeedsOfferedProvider); })) << "the flag is on";

  const std::function<QFuture<void>()> signOut = signOutActionFor(container.read(signInActionsProvider));
  ASSERT_TRUE(signOut);
  QFuture<void> signedOut = signOut();
  ASSERT_TRUE(waitUntil([&] { return signedOut.isFinished(); }));
  EXPECT_FALSE(serverSwitch->value()) << "reset on signing out";
  EXPECT_FALSE(container.read(plaidBankFeedsOfferedProvider));
  launch.reset();
}

// The sync flag needs a signed-in user's token: signed out at launch the gate
// stays closed, and the refresh at sign-in opens it and the rail with it.
TEST_F(CloudLaunch, TheSyncKillSwitchIsMadeWithTheCloudAndOpensTheGateAtSignIn) {
  store.putDocument("feature_flags/loftdesk_sync_enabled", R"({"enabled":{"booleanValue":true}})");
  fake.addAccount("ada@example.com", "pw-1234");
  std::unique_ptr<Launch> launch = main(cloudHost(std::make_shared<MemorySecretStore>()));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  const std::shared_ptr<SyncKillSwitch> killSwitch = container.read(loftdeskSyncKillSwitchProvider);
  ASSERT_NE(std::dynamic_pointer_cast<LoftdeskSyncKillSwitch>(killSwitch), nullptr);
  EXPECT_EQ(container.read(loftdeskSyncKillSwitchProvider), killSwitch) << "one switch";
  EXPECT_TRUE(container.holds(liveSyncControllerProvider)) << "armed: live sync is listened to";
  EXPECT_EQ(container.read(liveSyncControllerProvider), LiveSyncStatus::off) << "signed out";
  const auto listsCloud = [&] {
    const std::vector<DestinationId> ids = container.read(appDestinationIdsProvider);
    return std::find(ids.begin(), ids.end(), DestinationId::cloud) != ids.end() &&
           std::find(ids.begin(), ids.end(), DestinationId::cloudDevices) != ids.end();
  };
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider));
  EXPECT_FALSE(listsCloud());

  QFuture<void> signedIn =
      container.read(signInActionsProvider)->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
  ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  EXPECT_TRUE(waitUntil([&] { return container.read(loftdeskSyncGateOpenProvider); })) << "read again at sign-in";
  EXPECT_TRUE(listsCloud());

  QFuture<void> signedOut = signOutActionFor(container.read(signInActionsProvider))();
  ASSERT_TRUE(waitUntil([&] { return signedOut.isFinished(); }));
  EXPECT_FALSE(killSwitch->enabled()) << "reset on signing out";
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider));
  EXPECT_FALSE(listsCloud());
  launch.reset();
}

// Over the real destinations: the switch reads the fake store's flag for
// the signed-in user, the rail lists Cloud, and its page has four tabs; once
// the flag is off, the Cloud entry goes.
TEST_F(CloudLaunch, TheRailListsCloudWhileTheFlagIsOnAndItsPageHasFourTabs) {
  store.putDocument("feature_flags/loftdesk_sync_enabled", R"({"enabled":{"booleanValue":true}})");
  fake.addAccount("ada@example.com", "pw-1234");
  StartupHost h = cloudHost(std::make_shared<MemorySecretStore>());
  h.services.makeRoot = [](StateContainer& container) { return new PennyvaneApp(container); };
  h.services.afterFirstFrame = launchAfterFirstFrame();
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  window.show();
  auto* root = dynamic_cast<PennyvaneApp*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(waitUntil([&] { return root->page() == PennyvaneApp::Page::shell; }));
  StateContainer& container = *launch->container();
  const auto cloudEntry = [&]() -> QAbstractButton* {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* found : window.findChildren<QAbstractButton*>(QStringLiteral("railEntry_cloud"))) {
      if (found->isVisibleTo(&window)) return found;
    }
    return nullptr;
  };
  EXPECT_EQ(cloudEntry(), nullptr) << "signed out";
  QFuture<void> signedIn =
      container.read(signInActionsProvider)->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
  ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  ASSERT_TRUE(waitUntil([&] { return cloudEntry() != nullptr; }));
  cloudEntry()->click();
  QPointer<QWidget> page;
  ASSERT_TRUE(waitUntil([&] {
    page = window.findChild<QWidget*>(QStringLiteral("CloudPage"));
    return page != nullptr && page->isVisible();
  }));
  auto* tabs = page->findChild<QTabWidget*>(QStringLiteral("cloud-tabs"));
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("Sync"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("Documents"));
  EXPECT_EQ(tabs->tabText(2), QStringLiteral("Capture"));
  EXPECT_EQ(tabs->tabText(3), QStringLiteral("About Cloud"));
  EXPECT_TRUE(waitUntil([&] { return page->findChild<QPushButton*>(QStringLiteral("cloud-sync-enable")) != nullptr; }));
  testsupport::saveScreenshot(*page, QStringLiteral("shell-cloud-page"));

  store.putDocument("feature_flags/loftdesk_sync_enabled", R"({"enabled":{"booleanValue":false}})");
  auto killSwitch = std::dynamic_pointer_cast<LoftdeskSyncKillSwitch>(container.read(loftdeskSyncKillSwitchProvider));
  ASSERT_NE(killSwitch, nullptr);
  QFuture<void> refreshed = killSwitch->refresh();
  ASSERT_TRUE(waitUntil([&] { return refreshed.isFinished(); }));
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider));
  EXPECT_TRUE(waitUntil([&] { return cloudEntry() == nullptr; }));
  launch.reset();
}

// The first computer of an account turns sync on from the cloud page: the
// enable flow reaches the fake store, and the document gains its cloud uid.
TEST_F(CloudLaunch, EnablingSyncFromTheCloudPageReachesTheFakeStore) {
  store.putDocument("feature_flags/loftdesk_sync_enabled", R"({"enabled":{"booleanValue":true}})");
  const std::string uid = fake.addAccount("ada@example.com", "pw-1234");
  store.setTokenResolver([uid](const std::string& token) -> std::optional<std::string> {
    return token.empty() ? std::nullopt : std::optional<std::string>(uid);
  });
  auto keychain = std::make_shared<MemorySecretStore>();
  StartupHost h = cloudHost(keychain);
  h.services.overrides.push_back(Override::of(
      secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                               QStringLiteral("secretStoreProvider"), [keychain](Ref&) { return keychain; })));
  // The recovery code's derivations, cheap and checked to run off this thread.
  auto hash = std::make_shared<testing::RecordingPasswordHash>(std::this_thread::get_id());
  auto sodium = std::make_shared<const Sodium>(std::make_shared<const SodiumSecureRandom>(), hash);
  h.services.overrides.push_back(Override::of(
      sodiumProvider, FutureProvider<std::shared_ptr<const Sodium>>(
                          QStringLiteral("sodiumProvider"),
                          [sodium](Ref&) { return std::optional(QtFuture::makeReadyFuture(sodium)); })));
  h.services.makeRoot = [](StateContainer& container) { return new PennyvaneApp(container); };
  h.services.afterFirstFrame = launchAfterFirstFrame();
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  window.show();
  StateContainer& container = *launch->container();
  QFuture<void> signedIn =
      container.read(signInActionsProvider)->signIn(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
  ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  ASSERT_TRUE(waitUntil([&] { return container.read(loftdeskSyncGateOpenProvider); }));
  ASSERT_TRUE(goToDestination(container, DestinationId::cloud));
  QPointer<QPushButton> enable;
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* found : window.findChildren<QPushButton*>(QStringLiteral("cloud-sync-enable"))) {
      if (found->isVisibleTo(&window)) enable = found;
    }
    return enable != nullptr;
  }));
  enable->click();
  const auto line = [&](const QString& name) -> QString {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* found : window.findChildren<QLabel*>(name)) {
      if (found->isVisibleTo(&window)) return found->text();
    }
    return QString();
  };
  const auto told = [&] {
    return !line(QStringLiteral("cloud-sync-enable-status")).isEmpty() ||
           !line(QStringLiteral("cloud-sync-enable-error")).isEmpty();
  };
  for (int i = 0; i < 6 && !told(); ++i) (void)waitUntil(told);
  ASSERT_TRUE(told());
  EXPECT_EQ(line(QStringLiteral("cloud-sync-enable-error")), QString());
  EXPECT_TRUE(line(QStringLiteral("cloud-sync-enable-status")).startsWith(QStringLiteral("Cloud sync enabled for this document.")))
      << line(QStringLiteral("cloud-sync-enable-status")).toStdString();
  EXPECT_FALSE(hash->calls().empty()) << "the account's recovery code was enrolled";
  EXPECT_TRUE(waitUntil([&] {
    const AsyncValue<std::optional<QString>> local = container.read(localDocumentUidProvider);
    return local.hasData() && local.value().has_value();
  }));

  // Sync now pushes the new document's rows and pulls them back.
  QPointer<QPushButton> syncNow;
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto* found : window.findChildren<QPushButton*>(QStringLiteral("cloud-sync-now"))) {
      if (found->isVisibleTo(&window) && found->isEnabled()) syncNow = found;
    }
    return syncNow != nullptr;
  }));
  syncNow->click();
  const auto synced = [&] {
    return !line(QStringLiteral("cloud-sync-status")).isEmpty() || !line(QStringLiteral("cloud-sync-failure")).isEmpty();
  };
  for (int i = 0; i < 3 && !synced(); ++i) (void)waitUntil(synced);
  EXPECT_EQ(line(QStringLiteral("cloud-sync-failure")), QString());
  EXPECT_TRUE(line(QStringLiteral("cloud-sync-status")).startsWith(QStringLiteral("Pushed ")))
      << line(QStringLiteral("cloud-sync-status")).toStdString();
  launch.reset();
}

// Signed in on the fakes with the bank-feed switch on, the document that the
// launch opens has its inbox drained: the old batch goes, the item stays.
TEST_F(CloudLaunch, OpeningADocumentDrainsTheBankFeedInbox) {
  store.putDocument("feature_flags/plaid_backend", R"({"enabled":{"booleanValue":true}})");
  auto keychain = std::make_shared<MemorySecretStore>();
  const std::string uid = fake.addAccount("ada@example.com", "pw-1234");
  store.setTokenResolver([uid](const std::string& token) -> std::optional<std::string> {
    return token.empty() ? std::nullopt : std::optional<std::string>(uid);
  });
  const std::string item = "plaid_sync/" + uid + "/items/item-1";
  store.putDocument(item, R"({"institutionName":{"stringValue":"First Bank"},"status":{"stringValue":"active"}})");
  store.putDocument(item + "/batches/old", R"({"createdAt":{"timestampValue":"2026-03-01T10:00:00Z"}})");
  {
    const QUrl origin(fake.origin());
    RestAuthService before(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                           std::make_shared<UserInitiatedSignOut>(), keychain, clock, true);
    QFuture<void> signedIn = before.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  }
  StartupHost h = cloudHost(keychain);
  h.services.overrides.push_back(Override::of(
      secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                               QStringLiteral("secretStoreProvider"), [keychain](Ref&) { return keychain; })));
  h.services.makeRoot = [](StateContainer& container) { return new PennyvaneApp(container); };
  h.services.afterFirstFrame = launchAfterFirstFrame();
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  StateSubscription offer = container.listen(plaidBankFeedsOfferedProvider, [](const bool*, const bool&) {}, true);
  ASSERT_TRUE(waitUntil([&] { return container.read(plaidBankFeedsOfferedProvider); }));
  EXPECT_TRUE(waitUntil([&] { return !store.fieldsOf(item + "/batches/old").has_value(); })) << "the batch is drained";
  EXPECT_TRUE(store.fieldsOf(item).has_value());
  launch.reset();
}

// Signed in on the fakes with the account key held and the switch on, the
// settings' Connections tab connects a bank through a scripted link session
// and lists it.
TEST_F(CloudLaunch, TheConnectionsTabConnectsABankAndListsIt) {
  store.putDocument("feature_flags/plaid_backend", R"({"enabled":{"booleanValue":true}})");
  auto keychain = std::make_shared<MemorySecretStore>();
  const std::string uid = fake.addAccount("ada@example.com", "pw-1234");
  store.setTokenResolver([uid](const std::string& token) -> std::optional<std::string> {
    return token.empty() ? std::nullopt : std::optional<std::string>(uid);
  });
  testsupport::EnvelopeSealer sealer;
  testsupport::Sealing accounts;
  accounts.kind = PlaidEnvelopeKind::accounts;
  accounts.userId = QString::fromStdString(uid);
  accounts.itemId = accounts.keyField4 = accounts.aadField4 = QStringLiteral("item-1");
  accounts.content = R"({"accounts":[{"accountId":"acc-1","name":"Everyday","mask":"1234"}]})";
  const FirestoreFields item{{"institutionName", "First Bank"}, {"institutionId", "ins_1"}, {"status", "active"},
                             {"accountsSealed", sealer.seal(accounts)}};
  testing::FakeCloudFunctions functions;
  functions.servePlaid([uid](const std::string& token) -> std::optional<std::string> {
    return token.empty() ? std::nullopt : std::optional<std::string>(uid);
  });
  functions.scriptPlaid(testing::FakeCloudFunctions::kPlaidCreateLinkTokenPath,
                        {{200, R"({"linkToken":"link-1","hostedLinkUrl":"https://link.example/hosted/link-1"})"}});
  // The browser is not run here: the address is kept, and the user finishes
  // there at once, which links the bank.
  auto opened = std::make_shared<QStringList>();
  const auto finishInBrowser = [this, uid, item, opened](const QString& address) {
    opened->append(address);
    store.putDocument("plaid_sync/" + uid + "/items/item-1", dumpJson(encodeFields(item)));
    store.putDocument("users/" + uid + "/plaid_link_sessions/link-1", R"({"status":{"stringValue":"connected"}})");
    return QtFuture::makeReadyFuture();
  };
  qputenv("PV_CLOUD_FUNCTIONS_BASE", QByteArray::fromStdString(functions.url("").toString().toStdString()));
  {
    const QUrl origin(fake.origin());
    RestAuthService before(IdentityEndpoints{origin, origin, QString::fromStdString(fake.apiKey())},
                           std::make_shared<UserInitiatedSignOut>(), keychain, clock, true);
    QFuture<void> signedIn = before.signInWithPassword(QStringLiteral("ada@example.com"), QStringLiteral("pw-1234"));
    ASSERT_TRUE(waitUntil([&] { return signedIn.isFinished(); }));
  }
  StartupHost h = cloudHost(keychain);
  h.services.overrides.push_back(Override::of(
      secretStoreProvider, ComputedProvider<std::shared_ptr<SecretStore>>(
                               QStringLiteral("secretStoreProvider"), [keychain](Ref&) { return keychain; })));
  h.services.overrides.push_back(Override::of(
      aggregatorConnectSectionFactoryProvider,
      ComputedProvider<SettingsSectionFactory>(QStringLiteral("aggregatorConnectSectionFactoryProvider"),
                                               [finishInBrowser](Ref&) {
                                                 return [finishInBrowser](StateContainer& container, QWidget* parent) -> QWidget* {
                                                   return new PlaidConnectSection(container, finishInBrowser, parent);
                                                 };
                                               })));
  h.services.makeRoot = [](StateContainer& container) { return new PennyvaneApp(container); };
  h.services.afterFirstFrame = launchAfterFirstFrame();
  struct Unset {
    ~Unset() { qunsetenv("PV_CLOUD_FUNCTIONS_BASE"); }
  } unset;
  std::unique_ptr<Launch> launch = main(std::move(h));
  ASSERT_TRUE(waitUntil([&] { return launch->started().isFinished(); }));
  StateContainer& container = *launch->container();
  StateSubscription offer = container.listen(plaidBankFeedsOfferedProvider, [](const bool*, const bool&) {}, true);
  ASSERT_TRUE(waitUntil([&] { return container.read(plaidBankFeedsOfferedProvider); }));
  QFuture<bool> stored = container.read(accountKeyStoreProvider)
                             ->write(3, QString::fromStdString(uid), sealer.account.publicKey, sealer.account.secretKey);
  ASSERT_TRUE(waitUntil([&] { return stored.isFinished(); }));
  ASSERT_TRUE(stored.result());

  ASSERT_TRUE(openSettingsTab(container, SettingsTab::connections));
  const auto connectButton = [&]() -> QPushButton* {
    for (QPushButton* each : window.findChildren<QPushButton*>(QStringLiteral("plaid-connect-bank"))) {
      if (each->isVisible()) return each;
    }
    return nullptr;
  };
  ASSERT_TRUE(waitUntil([&] { return connectButton() != nullptr && connectButton()->isEnabled(); }));
  QTest::mouseClick(connectButton(), Qt::LeftButton);
  const auto named = [&](const QString& name) {
    for (QLabel* each : window.findChildren<QLabel*>(name)) {
      if (each->isVisible()) return each->text();
    }
    return QString();
  };
  EXPECT_TRUE(waitUntil([&] { return named(QStringLiteral("plaid-bank-connected")) == QStringLiteral("Bank connected."); }))
      << named(QStringLiteral("plaid-connect-error")).toStdString();
  EXPECT_TRUE(waitUntil([&] { return named(QStringLiteral("plaid-connection-name")) == QStringLiteral("First Bank"); }));
  EXPECT_EQ(named(QStringLiteral("plaid-connection-accounts")), QStringLiteral("Everyday \u2022\u20221234"));
  EXPECT_EQ(*opened, QStringList{QStringLiteral("https://link.example/hosted/link-1")});
  if (QWidget* tab = window.findChild<QWidget*>(QStringLiteral("settings-connections"))) {
    testsupport::saveScreenshot(*tab, QStringLiteral("settings_connections_bank_linked"));
  }
  launch.reset();
}

}  // namespace
}  // namespace pv
