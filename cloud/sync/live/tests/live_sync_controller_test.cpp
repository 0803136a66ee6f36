// Live sync on the two-device harness and its fake clock: each device runs
// its own state graph with the real wiring over its document, the pre-push
// wait at 0 unless a test says otherwise, and nothing but the clock moves.
#include "cloud/sync/live/live_sync_controller.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QPointer>
#include <QThreadPool>

#include <memory>
#include <string>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/app_lifecycle.h"
#include "app/state/database_provider.h"
#include "app/state/telemetry_values.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/telemetry.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/key_store_state.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/store/firestore_replies.h"
#include "cloud/store/rest_ops.h"
#include "cloud/sync/rest_cloud_transport.h"
#include "cloud/sync/sync_service.h"
#include "cloud/testing/fake_document_store.h"
#include "cloud/sync/sync_service_state.h"
#include "cloud/sync/wiring/sync_runs.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "cloud/testing/two_device_harness.h"
#include "core/crypto/sodium_library.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/database_worker.h"
#include "database/engine/state_error.h"
#include "keychain/memory_secret_store.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

using std::chrono::milliseconds;
using testing::await;
using testing::SyncDevice;
using testing::SyncWorld;

const QString kUser = QString::fromLatin1(testing::kHarnessUser);
const QString kDoc = QString::fromLatin1(testing::kHarnessDocumentUid);

// Keeps every report as its text; the error's own message never arrives.
class RecordingCrashReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr& error, const QString&, const CrashReportOptions& options) override {
    try {
      std::rethrow_exception(error);
    } catch (const LiveSyncFailureReport& report) {
      reports.push_back(report.text() + QLatin1Char(' ') + options.context.value_or(QString()));
    } catch (...) {
      reports.push_back(QStringLiteral("not a report"));
    }
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  std::vector<QString> reports;
};

template <class T>
std::shared_ptr<T> unowned(T& object) {
  return std::shared_ptr<T>(&object, [](T*) {});
}

// One device's application: its graph over the harness document, with the
// world's clock and store.
struct Application {
  Application(SyncWorld& world, SyncDevice& own, std::vector<Override> extra) : device(own) {
    std::shared_ptr<Clock> clock = unowned<Clock>(world.clock());
    const std::shared_ptr<const KeychainKeyValueStore> store = kv;
    AppDatabase* const db = &device.db();
    std::shared_ptr<const DocumentManifestService> manifests = std::make_shared<const DocumentManifestService>(
        loadSodium(), device.setup().deviceId,
        documentRegistryTransportFor(
            RestFirestoreAccess{QUrl(world.store().origin()), QString::fromLatin1(testing::kHarnessProject), true},
            [token = device.setup().token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }),
        std::make_shared<const TrustedDeviceRegistry>(kv, loadSodium()),
        std::make_shared<const DocumentManifestFloorStore>(kv));
    SyncDevice* const harness = &device;
    // As the harness's transport, but polling on the world's clock; the
    // store's time-outs keep a clock of their own that stands still.
    std::shared_ptr<const CloudChangeWatcher> transport = std::make_shared<PollingRestCloudTransport>(
        FirestoreRestClient(
            RestFirestoreAccess{QUrl(world.store().origin()), QString::fromLatin1(testing::kHarnessProject), true},
            [token = device.setup().token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); },
            netClock),
        [id = device.setup().deviceId](const QString&) { return QtFuture::makeReadyFuture(std::optional<QString>(id)); },
        PollingPolicy{PollingPolicy::kInterval, clock});
    std::shared_ptr<const Clock> serviceClock = clock;
    std::vector<Override> overrides{
        Override::of(databaseProvider,
                     ComputedProvider<AppDatabase*>(QStringLiteral("databaseProvider"), [db](Ref&) { return db; })),
        Override::of(currentUserUidProvider, ComputedProvider<std::optional<QString>>(
                                                 QStringLiteral("currentUserUidProvider"),
                                                 [](Ref&) { return std::optional<QString>(kUser); })),
        Override::of(loftdeskSyncGateOpenProvider,
                     ComputedProvider<bool>(QStringLiteral("loftdeskSyncGateOpenProvider"), [](Ref&) { return true; })),
        Override::of(keychainKeyValueStoreProvider,
                     ComputedProvider<std::shared_ptr<const KeychainKeyValueStore>>(
                         QStringLiteral("keychainKeyValueStoreProvider"), [store](Ref&) { return store; })),
        Override::of(documentManifestServiceProvider,
                     FutureProvider<std::shared_ptr<const DocumentManifestService>>(
                         QStringLiteral("documentManifestServiceProvider"),
                         [manifests](Ref&) { return QtFuture::makeReadyFuture(manifests); })),
        Override::of(syncServiceFactoryProvider,
                     ComputedProvider<SyncServiceFactory>(
                         QStringLiteral("syncServiceFactoryProvider"),
                         [harness, serviceClock, transport](Ref&) -> SyncServiceFactory {
                           return [harness, serviceClock, transport](SyncServiceArguments arguments) {
                             return std::make_unique<SyncService>(
                                 harness->db(), transport, serviceClock, arguments.userUid,
                                 arguments.documentUid, std::move(arguments.dekBytes), arguments.dekVersion,
                                 loadSodium());
                           };
                         })),
        Override::of(liveSyncClockProvider,
                     ComputedProvider<std::shared_ptr<Clock>>(QStringLiteral("liveSyncClockProvider"),
                                                              [clock](Ref&) { return clock; })),
        Override::of(autoPushDelayProvider, ComputedProvider<std::function<milliseconds()>>(
                                                QStringLiteral("autoPushDelayProvider"),
                                                [](Ref&) -> std::function<milliseconds()> {
                                                  return [] { return milliseconds(0); };
                                                })),
        Override::of(appLifecycleProvider,
                     ComputedProvider<std::shared_ptr<AppLifecycle>>(QStringLiteral("appLifecycleProvider"),
                                                                     [life = lifecycle](Ref&) { return life; })),
        Override::of(crashReporterProvider,
                     ComputedProvider<std::shared_ptr<CrashReporter>>(
                         QStringLiteral("crashReporterProvider"),
                         [reporter = reporter](Ref&) -> std::shared_ptr<CrashReporter> { return reporter; })),
    };
    for (Override& each : extra) overrides.push_back(std::move(each));
    await(device.db().setSetting(QStringLiteral("sync.documentUid"), kDoc));
    await(SyncDekProvisioner(kUser, kDoc, loadSodium(), kv).adoptDek(SecretBytes::copyOf(device.setup().dek), 1));
    await(DocumentBinding(kv).mint(loadSodium(), device.db(), kUser, kDoc));
    container = std::make_unique<StateContainer>(std::move(overrides));
    keeping = container->listen(
        liveSyncControllerProvider, [](const LiveSyncStatus*, const LiveSyncStatus&) {}, true);
  }
  ~Application() {
    keeping = StateSubscription();
    container.reset();
  }

  [[nodiscard]] LiveSyncStatus state() { return container->read(liveSyncControllerProvider); }
  [[nodiscard]] AutoSyncStatus status() { return container->read(autoSyncStatusProvider); }
  [[nodiscard]] int pushes() { return container->controller(liveSyncControllerProvider).pushCount(); }

  SyncDevice& device;
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      std::make_shared<MemorySecretStore>(), HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<AppLifecycle> lifecycle = std::make_shared<AppLifecycle>();
  std::shared_ptr<FakeClock> netClock = std::make_shared<FakeClock>();
  std::shared_ptr<RecordingCrashReporter> reporter = std::make_shared<RecordingCrashReporter>();
  std::unique_ptr<StateContainer> container;
  StateSubscription keeping;
};

class LiveSyncControllerTest : public ::testing::Test {
 protected:
  LiveSyncControllerTest() { testsupport::ensureApplication(); }

  // Moves the clock 250 ms at a time, letting the work each step set off
  // end in between, until `done` holds; false when `limit` passes first.
  template <class Done>
  bool until(Done done, milliseconds limit = milliseconds(120'000), milliseconds step = milliseconds(250)) {
    const std::int64_t end = world.clock().elapsedMs() + limit.count();
    while (!done()) {
      if (world.clock().elapsedMs() >= end) return false;
      settle();
      if (done()) return true;
      world.advance(step);
    }
    return true;
  }
  // Lets `span` pass on the clock.
  void pass(milliseconds span, milliseconds step = milliseconds(250)) {
    (void)until([] { return false; }, span, step);
  }
  // Runs the event loop until nothing is under way but what waits for the
  // clock: no task of a document's worker, no pool thread busy, no exchange
  // with the store and nothing posted to this thread. Every wait ends on its
  // condition: a task queued behind the workers' others, a pool that is
  // done, an exchange that ends in an event of this thread.
  void settle() {
    for (;;) {
      drainPosted();
      const std::size_t queued = DatabaseWorker::queuedCount();
      passWorkers();
      QThreadPool::globalInstance()->waitForDone();
      // What they handed on was posted before they ended.
      drainPosted();
      if (httpExchangesInFlight() != 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        continue;
      }
      // Only the two tasks of passWorkers() were queued meanwhile.
      if (DatabaseWorker::queuedCount() == queued + 2) return;
    }
  }
  // Runs this thread's loop (a worker's task may wait for it) until a task
  // queued now behind every other of each device's worker has run.
  void passWorkers() {
    QObject context;
    int running = 0;
    for (SyncDevice* device : {&a, &b}) {
      ++running;
      whenFinished(&context, device->db().run<void>([](Connection&) {}),
                   [&running](const QFuture<void>&) { --running; });
    }
    while (running > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // Delivers every event posted to this thread, those they post included:
  // a low-priority mark arrives behind all of them.
  static void drainPosted() {
    struct Mark final : QObject {
      bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        reached = true;
        return true;
      }
      bool reached = false;
    } mark;
    QCoreApplication::postEvent(&mark, new QEvent(QEvent::User), Qt::LowEventPriority);
    while (!mark.reached) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  [[nodiscard]] qint64 now() { return world.clock().elapsedMs(); }

  SyncWorld world;
  SyncDevice& a = world.addDevice(QStringLiteral("device-a"));
  SyncDevice& b = world.addDevice(QStringLiteral("device-b"));
};

TEST_F(LiveSyncControllerTest, OneEditOnAReachesBWithNoCallFromTheTest) {
  Application appA(world, a, {});
  Application appB(world, b, {});
  ASSERT_TRUE(until([&] { return appA.state() == LiveSyncStatus::listening && appB.state() == LiveSyncStatus::listening; }));

  struct Event {
    std::string what;
    qint64 at;
  };
  std::vector<Event> timeline;
  const qint64 edit = now();
  const QString account = a.createAccount(QStringLiteral("Cash"));
  ASSERT_TRUE(until([&] { return appA.status().waiting == 1; }));
  timeline.push_back({"A waiting 1", now()});
  const int pushesBefore = appA.pushes();
  ASSERT_TRUE(until([&] { return appA.pushes() > pushesBefore; }));
  timeline.push_back({"A pushed", now()});
  ASSERT_TRUE(until([&] { return a.queueLength() == 0 && appA.status().waiting == 0; }));
  timeline.push_back({"A queue empty", now()});
  ASSERT_TRUE(until([&] { return b.count("SELECT COUNT(*) FROM accounts WHERE uid = ?", {SqlValue(account)}) == 1; }))
      << toString(appB.state()).toStdString() << " B synced " << appB.status().lastSyncedAt.has_value() << " A synced "
      << appA.status().lastSyncedAt.has_value() << " A reports " << appA.reporter->reports.size() << " B reports "
      << (appB.reporter->reports.empty() ? std::string() : appB.reporter->reports.front().toStdString());
  timeline.push_back({"B has the account", now()});
  ASSERT_TRUE(until([&] { return appB.status().lastSyncedAt.has_value(); }));
  timeline.push_back({"B marked synced", now()});
  EXPECT_EQ(b.queueLength(), 0) << "nothing that came in goes back";

  std::string table;
  for (const Event& event : timeline) table += event.what + " at +" + std::to_string(event.at - edit) + " ms\n";
  SCOPED_TRACE(table);
  RecordProperty("timeline", table);
  // The run starts after the 3 s debounce, and B's poll brings it in within
  // a poll and a run of its own.
  EXPECT_GE(timeline[1].at - edit, 3'000);
  EXPECT_LT(timeline[1].at - edit, 30'000);
  EXPECT_LE(timeline[3].at - edit, 90'000);
  EXPECT_TRUE(appA.reporter->reports.empty());
  EXPECT_FALSE(appA.status().needsAttention);
}

Override autoPush(bool on) {
  return Override::of(autoPushEnabledProvider, ComputedProvider<bool>(QStringLiteral("autoPushEnabledProvider"),
                                                                      [on](Ref&) { return on; }));
}

Override pushDelay(milliseconds delay) {
  return Override::of(autoPushDelayProvider, ComputedProvider<std::function<milliseconds()>>(
                                                 QStringLiteral("autoPushDelayProvider"),
                                                 [delay](Ref&) -> std::function<milliseconds()> {
                                                   return [delay] { return delay; };
                                                 }));
}

// A change too large for a sync record stays queued; without counting it
// as a problem, every run would push the same queue again.
TEST_F(LiveSyncControllerTest, ATooLargeChangeIsPushedOnceAndKeepsItsLine) {
  Application app(world, a, {});
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; }));
  (void)a.createAccount(QString(9000, QLatin1Char('x')));
  ASSERT_TRUE(until([&] { return app.status().lastSyncedAt.has_value() && app.status().needsAttention; }));
  const AutoSyncLine line{std::nullopt, 1, 0};
  EXPECT_EQ(app.status().line, line);
  pass(milliseconds(30'000));
  const int settled = app.pushes();
  EXPECT_LE(settled, 2) << "the document's uid key may join the queue after the first push";

  pass(milliseconds(120'000));
  EXPECT_EQ(app.pushes(), settled) << "the same queue is not pushed again";
  EXPECT_EQ(app.status().line, line);
  EXPECT_EQ(app.status().waiting, a.queueLength());
  EXPECT_GE(a.queueLength(), 1);

  // A new edit changes the queue: it is pushed, the large one still held.
  const QString cash = a.createAccount(QStringLiteral("Cash"));
  ASSERT_TRUE(until([&] {
    return app.pushes() > settled && a.count("SELECT COUNT(*) FROM pending_changes WHERE record_uid = ?", {SqlValue(cash)}) == 0;
  }));
  ASSERT_TRUE(until([&] { return app.status().waiting == a.queueLength(); }));
  EXPECT_EQ(app.status().line, line);
  EXPECT_TRUE(app.reporter->reports.empty());
}

// A joined document's main portfolio has no uid until its first pull takes
// over the other device's: an account made before that is held aside at the
// first push, and once the pull has given the portfolio its uid it goes out
// with no further edit.
TEST_F(LiveSyncControllerTest, AChangeHeldForAParentWithoutAUidGoesOutOnceAPullGaveTheParentItsUid) {
  // Both devices settle the document's uid key first: nothing else of B's
  // is queued but the account.
  (void)a.push();
  (void)b.pull();
  (void)b.push();
  (void)a.pull();
  ASSERT_EQ(b.queueLength(), 0);
  const QString portfolio = QString::fromLatin1(testing::kHarnessPortfolioUid);
  (void)a.set(QStringLiteral("portfolios"), portfolio, QStringLiteral("name"), SqlValue(QStringLiteral("Main")));
  ASSERT_EQ(a.push(), 1);
  b.exec(QStringLiteral("UPDATE portfolios SET uid = NULL WHERE id = 1"));
  const QString wallet = b.createAccount(QStringLiteral("Wallet"));

  Application app(world, b, {});
  ASSERT_TRUE(until([&] { return app.status().line.has_value(); })) << "the first push holds the account aside";
  ASSERT_TRUE(until([&] { return b.count("SELECT COUNT(*) FROM portfolios WHERE uid = ?", {SqlValue(portfolio)}) == 1; }));
  ASSERT_TRUE(until([&] { return b.queueLength() == 0; })) << "the held account is pushed again";
  ASSERT_TRUE(until([&] { return !app.status().line.has_value() && !app.status().needsAttention; }));
  (void)a.pull();
  EXPECT_EQ(a.count("SELECT COUNT(*) FROM accounts WHERE uid = ?", {SqlValue(wallet)}), 1);
  EXPECT_TRUE(app.reporter->reports.empty());
}

TEST_F(LiveSyncControllerTest, OfflineRunsWaitForAConnectionRetryAndTurnStaleAfterThirtyMinutes) {
  Application app(world, a, {});
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; }));
  world.store().failNext({testing::FakeDocumentStore::Fault::Kind::drop}, 80);
  (void)a.createAccount(QStringLiteral("Cash"));
  ASSERT_TRUE(until([&] { return app.status().waitingForConnection; }));
  EXPECT_FALSE(app.status().needsAttention);
  EXPECT_EQ(app.status().waiting, 1);
  EXPECT_EQ(app.state(), LiveSyncStatus::listening);
  EXPECT_TRUE(app.reporter->reports.empty()) << "offline failures are not reported";

  // Still offline: the queue became non-empty more than 30 minutes ago.
  ASSERT_TRUE(until([&] { return app.status().needsAttention; }, milliseconds(40 * 60'000), milliseconds(5'000)));
  EXPECT_TRUE(app.status().waitingForConnection);
  EXPECT_TRUE(app.reporter->reports.empty());

  // Back online once the scripted faults are spent: the retries get
  // through by themselves.
  ASSERT_TRUE(until([&] { return a.queueLength() == 0 && !app.status().waitingForConnection; },
                    milliseconds(4 * 60 * 60'000), milliseconds(5'000)));
  ASSERT_TRUE(until([&] { return !app.status().needsAttention && app.status().waiting == 0; }));
  EXPECT_TRUE(app.reporter->reports.empty());
}

TEST_F(LiveSyncControllerTest, OnlyTheFirstFailureOfASeriesIsReportedAndWithoutItsMessage) {
  Application app(world, a, {});
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; }));
  // Commits, which only the runs make: the change poll's queries would take
  // some of the faults and report a series of their own.
  world.store().failNext({testing::FakeDocumentStore::Fault::Kind::serverError, milliseconds(0), 500}, 3,
                         testing::FakeDocumentStore::kCommit);
  (void)a.createAccount(QStringLiteral("Cash"));
  ASSERT_TRUE(until([&] { return a.queueLength() == 0 && app.status().lastSyncedAt.has_value(); },
                    milliseconds(10 * 60'000)));
  EXPECT_FALSE(app.status().needsAttention);
  ASSERT_EQ(app.reporter->reports.size(), 1U);
  EXPECT_EQ(app.reporter->reports.front().toStdString(), "LiveSyncFailureReport(run, StateError) liveSync");
}

// A REST failure is named by its kind; any other error by its type. The
// message, which may quote a path or a server's words, never appears.
TEST(LiveSyncFailureReportTest, NamesThePhaseTheTypeAndARestFailuresKindButNeverTheMessage) {
  const struct {
    std::exception_ptr error;
    LiveSyncPhase phase;
    const char* text;
  } cases[] = {
      {std::make_exception_ptr(RestTransportFailure(QStringLiteral("commit"), FirestoreFailureKind::permissionDenied,
                                                    QStringLiteral("secret-path denied"))),
       LiveSyncPhase::run, "LiveSyncFailureReport(run, RestTransportFailure, permissionDenied)"},
      {std::make_exception_ptr(RestTransportFailure(QStringLiteral("runQuery"), FirestoreFailureKind::serverError,
                                                    QStringLiteral("secret-path failed"))),
       LiveSyncPhase::listen, "LiveSyncFailureReport(listen, RestTransportFailure, serverError)"},
      {std::make_exception_ptr(StateError("secret-path broke")), LiveSyncPhase::run,
       "LiveSyncFailureReport(run, StateError)"},
      {std::make_exception_ptr(42), LiveSyncPhase::run, "LiveSyncFailureReport(run, unknown)"},
  };
  for (const auto& each : cases) {
    const LiveSyncFailureReport report = LiveSyncFailureReport::of(each.error, each.phase);
    EXPECT_EQ(report.text().toStdString(), each.text);
    EXPECT_FALSE(report.text().contains(QStringLiteral("secret"))) << each.text;
    EXPECT_FALSE(QString::fromUtf8(report.what()).contains(QStringLiteral("secret"))) << each.text;
  }
}

TEST_F(LiveSyncControllerTest, AFloorRefusalParksTheControllerUntilARestart) {
  Application app(world, a, {});
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; }));
  await(DocumentManifestFloorStore(app.kv).restore(kUser, ManifestFloor{1, {}, false, 0}));
  (void)a.createAccount(QStringLiteral("Cash"));
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::parked; }));
  EXPECT_TRUE(app.status().needsAttention);
  EXPECT_FALSE(app.status().lastSyncedAt.has_value());
  EXPECT_TRUE(app.reporter->reports.empty());
  const int pushes = app.pushes();
  (void)a.createAccount(QStringLiteral("Wallet"));
  pass(milliseconds(120'000));
  EXPECT_EQ(app.state(), LiveSyncStatus::parked);
  EXPECT_EQ(app.pushes(), pushes) << "parked: nothing runs";

  app.container->controller(liveSyncGenerationProvider).restart();
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; })) << "a restart resumes";
}

TEST_F(LiveSyncControllerTest, AnotherDocumentClearsTheStatusOnce) {
  Application app(world, a, {});
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; }));
  (void)a.createAccount(QStringLiteral("Cash"));
  ASSERT_TRUE(until([&] { return app.status().lastSyncedAt.has_value(); }));
  int clears = 0;
  const StateSubscription counting = app.container->listen(
      autoSyncStatusProvider, [&](const AutoSyncStatus* previous, const AutoSyncStatus& next) {
        if (previous != nullptr && next == AutoSyncStatus{}) ++clears;
      });
  await(a.db().setSetting(QStringLiteral("sync.documentUid"), QStringLiteral("fedcba9876543210fedcba9876543210")));
  refreshSyncDocumentProviders(*app.container);
  ASSERT_TRUE(until([&] { return clears == 1; }));
  pass(milliseconds(30'000));
  EXPECT_EQ(clears, 1);
  EXPECT_EQ(app.state(), LiveSyncStatus::off) << "this file is not bound to that document";
  EXPECT_EQ(app.status(), AutoSyncStatus{});
}

TEST_F(LiveSyncControllerTest, WithAutomaticPushOffOnlyPulls) {
  Application appA(world, a, {autoPush(false)});
  Application appB(world, b, {});
  ASSERT_TRUE(until([&] { return appA.state() == LiveSyncStatus::listening && appB.state() == LiveSyncStatus::listening; }));
  (void)a.createAccount(QStringLiteral("Cash"));
  const QString fromB = b.createAccount(QStringLiteral("Wallet"));
  ASSERT_TRUE(until([&] { return a.count("SELECT COUNT(*) FROM accounts WHERE uid = ?", {SqlValue(fromB)}) == 1; }));
  pass(milliseconds(60'000));
  EXPECT_EQ(appA.pushes(), 0);
  EXPECT_EQ(a.queueLength(), 1);
  EXPECT_EQ(appA.status().waiting, 0) << "the queue is not watched";
}

// A Linux desktop seldom reports hidden, so the test reports it.
TEST_F(LiveSyncControllerTest, LeavingTheForegroundDuringThePrePushWaitFlushesAndTheWaitingStepPushesNothing) {
  Application app(world, a, {pushDelay(milliseconds(15'000))});
  app.lifecycle->report(AppLifecycleState::resumed);
  ASSERT_TRUE(until([&] { return app.state() == LiveSyncStatus::listening; }));
  (void)a.createAccount(QStringLiteral("Cash"));
  pass(milliseconds(6'000));  // the run has started and waits before its push
  ASSERT_EQ(app.pushes(), 0);
  app.lifecycle->report(AppLifecycleState::hidden);
  EXPECT_EQ(app.state(), LiveSyncStatus::off);
  ASSERT_TRUE(until([&] { return app.pushes() == 1 && a.queueLength() == 0; }));
  pass(milliseconds(60'000));
  EXPECT_EQ(app.pushes(), 1) << "the woken step stopped";
  EXPECT_EQ(app.state(), LiveSyncStatus::off);
}

}  // namespace
}  // namespace pv
