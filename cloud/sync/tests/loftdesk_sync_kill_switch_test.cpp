#include "app/state/state_container.h"
#include "cloud/sync/loftdesk_sync_kill_switch.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <memory>
#include <optional>
#include <vector>

#include "app/navigation/shell_inputs.h"
#include "app/state/app_lifecycle.h"
#include "app/state/session_state.h"
#include "app/tests/event_loop.h"
#include "cloud/store/feature_flag_documents.h"
#include "cloud/store/tests/store_test_support.h"
#include "cloud/testing/two_device_harness.h"
#include "core/future_watch.h"

namespace pv {
namespace {

using testsupport::awaited;
using testsupport::spinUntil;

Override switchOverride(std::shared_ptr<SyncKillSwitch> killSwitch) {
  return Override::of(loftdeskSyncKillSwitchProvider, ComputedProvider<std::shared_ptr<SyncKillSwitch>>(
                                                          QStringLiteral("loftdeskSyncKillSwitchProvider"),
                                                          [killSwitch](Ref &) { return killSwitch; }));
}

// The flag document in the fake store, read as a signed-in user.
class SyncFlagStore : public testsupport::StoreFixture {
 protected:
  SyncFlagStore() { store.allowReadsByAnyone(kFeatureFlagsCollection); }
  static constexpr const char *kFlagPath = "feature_flags/loftdesk_sync_enabled";
};

TEST_F(SyncFlagStore, TheGateOpensOnlyForTheBooleanTrueAndAFailedReadClosesIt) {
  using Fault = testing::FakeDocumentStore::Fault;
  const struct {
    const char *name;
    const char *fields;  // none: no document
    std::optional<Fault> fault;
    bool open;
  } cases[] = {
      {"the boolean true", R"({"enabled":{"booleanValue":true}})", std::nullopt, true},
      {"the text true", R"({"enabled":{"stringValue":"true"}})", std::nullopt, false},
      {"false", R"({"enabled":{"booleanValue":false}})", std::nullopt, false},
      {"a number", R"({"enabled":{"integerValue":"1"}})", std::nullopt, false},
      {"no field", R"({"other":{"booleanValue":true}})", std::nullopt, false},
      {"no document", nullptr, std::nullopt, false},
      {"a failed read", R"({"enabled":{"booleanValue":true}})", Fault{Fault::Kind::serverError}, false},
  };
  store.putDocument(kFlagPath, R"({"enabled":{"booleanValue":true}})");
  auto killSwitch = std::make_shared<LoftdeskSyncKillSwitch>(std::make_shared<RestFeatureFlagDocuments>(client()));
  StateContainer container({switchOverride(killSwitch)});
  ASSERT_TRUE(spinUntil([&] { return container.read(loftdeskSyncGateOpenProvider); }, 60000))
      << "the read at creation opens it";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // From open each time, so that each case shows it closing.
    store.putDocument(kFlagPath, R"({"enabled":{"booleanValue":true}})");
    awaited(killSwitch->refresh());
    ASSERT_TRUE(container.read(loftdeskSyncGateOpenProvider));
    if (c.fields != nullptr) {
      store.putDocument(kFlagPath, c.fields);
    } else {
      store.removeDocument(kFlagPath);
    }
    if (c.fault) store.failNext(*c.fault);
    awaited(killSwitch->refresh());
    EXPECT_EQ(killSwitch->enabled(), c.open);
    EXPECT_EQ(container.read(loftdeskSyncGateOpenProvider), c.open);
  }
}

// Answers each read when the test says.
class HeldFlagDocuments final : public FeatureFlagDocuments {
 public:
  QFuture<std::optional<FirestoreFields>> readDocument(const QString &collection, const QString &id) override {
    asked = collection + u'/' + id;
    auto promise = std::make_shared<QPromise<std::optional<FirestoreFields>>>();
    promise->start();
    held.push_back(promise);
    return promise->future();
  }
  void answer(std::size_t index, bool enabled) {
    held.at(index)->addResult(FirestoreFields{{"enabled", enabled}});
    held.at(index)->finish();
  }
  void fail(std::size_t index) {
    held.at(index)->setException(std::make_exception_ptr(std::runtime_error("offline")));
    held.at(index)->finish();
  }
  QString asked;
  std::vector<std::shared_ptr<QPromise<std::optional<FirestoreFields>>>> held;
};

TEST(SyncKillSwitch, TheLastStartedRefreshOrResetWinsWhateverOrderTheReadsEndIn) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldFlagDocuments>();
  LoftdeskSyncKillSwitch killSwitch(documents);
  EXPECT_EQ(documents->asked, QStringLiteral("feature_flags/loftdesk_sync_enabled"));
  EXPECT_FALSE(killSwitch.enabled());
  std::vector<bool> heard;
  (void)killSwitch.addListener([&heard](bool on) { heard.push_back(on); });

  // Two refreshes after the one at creation, answered in reverse order.
  const QFuture<void> first = killSwitch.refresh();
  const QFuture<void> second = killSwitch.refresh();
  documents->answer(2, true);
  ASSERT_TRUE(spinUntil([&] { return second.isFinished(); }));
  documents->answer(1, false);
  documents->answer(0, false);
  ASSERT_TRUE(spinUntil([&] { return first.isFinished(); }));
  testsupport::settle();
  EXPECT_TRUE(killSwitch.enabled()) << "the second's answer stays";

  // The same value again tells nobody.
  const QFuture<void> again = killSwitch.refresh();
  documents->answer(3, true);
  ASSERT_TRUE(spinUntil([&] { return again.isFinished(); }));

  // A sign-out while a read runs: the late true is dropped.
  const QFuture<void> slow = killSwitch.refresh();
  killSwitch.reset();
  EXPECT_FALSE(killSwitch.enabled());
  documents->answer(4, true);
  ASSERT_TRUE(spinUntil([&] { return slow.isFinished(); }));
  EXPECT_FALSE(killSwitch.enabled());
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));

  // A read that fails after an open one closes it, silently.
  const QFuture<void> open = killSwitch.refresh();
  documents->answer(5, true);
  ASSERT_TRUE(spinUntil([&] { return open.isFinished(); }));
  ASSERT_TRUE(killSwitch.enabled());
  const QFuture<void> failed = killSwitch.refresh();
  documents->fail(6);
  ASSERT_TRUE(spinUntil([&] { return failed.isFinished(); }));
  EXPECT_FALSE(killSwitch.enabled());
  EXPECT_FALSE(failureOf(failed));
}

TEST(SyncKillSwitch, ReturningToTheApplicationReadsTheFlagAgain) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldFlagDocuments>();
  auto lifecycle = std::make_shared<AppLifecycle>();
  LoftdeskSyncKillSwitch killSwitch(documents, lifecycle);
  ASSERT_EQ(documents->held.size(), 1U) << "read at creation";
  lifecycle->report(AppLifecycleState::inactive);
  lifecycle->report(AppLifecycleState::paused);
  EXPECT_EQ(documents->held.size(), 1U);
  lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(documents->held.size(), 2U);

  killSwitch.dispose();
  lifecycle->report(AppLifecycleState::paused);
  lifecycle->report(AppLifecycleState::resumed);
  EXPECT_EQ(documents->held.size(), 2U) << "no longer following";
}

const SettableProvider<std::optional<QString>> signedInUser(QStringLiteral("signedInUser"), std::nullopt);

TEST(SyncKillSwitch, FollowsSignInChangeOfUserAndSignOut) {
  testsupport::ensureApplication();
  auto documents = std::make_shared<HeldFlagDocuments>();
  auto killSwitch = std::make_shared<LoftdeskSyncKillSwitch>(documents);
  StateContainer container(
      {Override::of(currentUserUidProvider,
                    ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                             [](Ref &ref) { return ref.watch(signedInUser); }))});
  const StateSubscription following = refreshKillSwitchOnSignIn(container, killSwitch);
  EXPECT_EQ(documents->held.size(), 1U) << "nothing read at the start of the listening";
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u1")));
  EXPECT_EQ(documents->held.size(), 2U) << "signed in";
  documents->answer(1, true);
  ASSERT_TRUE(spinUntil([&] { return killSwitch->enabled(); }));
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u2")));
  EXPECT_EQ(documents->held.size(), 3U) << "another user";
  container.set(signedInUser, std::optional<QString>());
  EXPECT_FALSE(killSwitch->enabled()) << "signed out";
  documents->answer(2, true);
  documents->answer(0, true);
  testsupport::settle();
  EXPECT_FALSE(killSwitch->enabled());
  EXPECT_EQ(documents->held.size(), 3U);
}

TEST(SyncGate, OpenOnlyWhileReleasedWithASwitchThatIsOn) {
  testsupport::ensureApplication();
  StateContainer none;
  EXPECT_FALSE(none.read(loftdeskSyncGateOpenProvider)) << "no switch";
  EXPECT_TRUE(none.read(loftdeskSyncReleaseReadyProvider));

  auto documents = std::make_shared<HeldFlagDocuments>();
  auto killSwitch = std::make_shared<LoftdeskSyncKillSwitch>(documents);
  StateContainer container({switchOverride(killSwitch)});
  std::vector<bool> heard;
  const StateSubscription watching = container.listen(
      loftdeskSyncGateOpenProvider, [&heard](const bool *, const bool &open) { heard.push_back(open); }, true);
  documents->answer(0, true);
  ASSERT_TRUE(spinUntil([&] { return container.read(loftdeskSyncGateOpenProvider); }));
  killSwitch->reset();
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider));
  EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));

  // Not released: closed whatever the switch says.
  const QFuture<void> on = killSwitch->refresh();
  documents->answer(1, true);
  ASSERT_TRUE(spinUntil([&] { return on.isFinished(); }));
  StateContainer unreleased({switchOverride(killSwitch),
                             Override::of(loftdeskSyncReleaseReadyProvider,
                                          ComputedProvider<bool>(QStringLiteral("loftdeskSyncReleaseReadyProvider"),
                                                                 [](Ref &) { return false; }))});
  EXPECT_FALSE(unreleased.read(loftdeskSyncGateOpenProvider));
  EXPECT_TRUE(container.read(loftdeskSyncGateOpenProvider));
}

// The flag in the store of the two-device world, read with a device's token.
class SyncFlagInTheWorld : public ::testing::Test {
 protected:
  SyncFlagInTheWorld() { world.store().allowReadsByAnyone(kFeatureFlagsCollection); }

  void putFlag(const char *fields) { world.store().putDocument("feature_flags/loftdesk_sync_enabled", fields); }
  // The next read of a document is answered only after two seconds, well
  // after a read that follows it.
  void delayNextRead() {
    using Fault = testing::FakeDocumentStore::Fault;
    world.store().failNext(Fault{Fault::Kind::delay, std::chrono::milliseconds(2000)}, 1,
                           testing::FakeDocumentStore::kGet);
  }
  [[nodiscard]] std::shared_ptr<LoftdeskSyncKillSwitch> makeSwitch() {
    const QString token = world.setupFor(QStringLiteral("device-a")).token;
    auto made = std::make_shared<LoftdeskSyncKillSwitch>(std::make_shared<RestFeatureFlagDocuments>(FirestoreRestClient(
        RestFirestoreAccess{QUrl(world.store().origin()), QString::fromLatin1(testing::kHarnessProject), true},
        [token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); })));
    return made;
  }
  static constexpr const char *kOn = R"({"enabled":{"booleanValue":true}})";
  static constexpr const char *kOff = R"({"enabled":{"booleanValue":false}})";

  // Both reads a new switch starts, the one at creation and the test's own,
  // have reached the store.
  void awaitFirstReads(LoftdeskSyncKillSwitch &killSwitch) {
    awaited(killSwitch.refresh());
    ASSERT_TRUE(spinUntil([&] { return world.store().requests(testing::FakeDocumentStore::kGet) >= 2; }, 60000));
  }

  testing::SyncWorld world;
};

TEST_F(SyncFlagInTheWorld, TheTextTrueKeepsTheGateClosed) {
  putFlag(R"({"enabled":{"stringValue":"true"}})");
  const std::shared_ptr<LoftdeskSyncKillSwitch> killSwitch = makeSwitch();
  StateContainer container({switchOverride(killSwitch)});
  awaited(killSwitch->refresh());
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider));
  putFlag(kOn);
  awaited(killSwitch->refresh());
  EXPECT_TRUE(container.read(loftdeskSyncGateOpenProvider)) << "the same read opens it for the boolean";
}

TEST_F(SyncFlagInTheWorld, OfTwoReadsAnsweredInReverseOrderTheSecondsValueStays) {
  putFlag(kOff);
  const std::shared_ptr<LoftdeskSyncKillSwitch> killSwitch = makeSwitch();
  StateContainer container({switchOverride(killSwitch)});
  awaitFirstReads(*killSwitch);
  // The first read is held at the store and meets the flag turned on; the
  // second one, answered before it, meets it off.
  delayNextRead();
  const QFuture<void> first = killSwitch->refresh();
  const QFuture<void> second = killSwitch->refresh();
  awaited(second);
  putFlag(kOn);
  awaited(first);
  EXPECT_FALSE(killSwitch->enabled());
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider));
}

TEST_F(SyncFlagInTheWorld, ASignOutDuringAReadLeavesTheGateClosed) {
  putFlag(kOn);
  const std::shared_ptr<LoftdeskSyncKillSwitch> killSwitch = makeSwitch();
  StateContainer container(
      {switchOverride(killSwitch),
       Override::of(currentUserUidProvider,
                    ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                             [](Ref &ref) { return ref.watch(signedInUser); }))});
  const StateSubscription following = refreshKillSwitchOnSignIn(container, killSwitch);
  container.set(signedInUser, std::optional<QString>(QStringLiteral("u1")));
  ASSERT_TRUE(spinUntil([&] { return container.read(loftdeskSyncGateOpenProvider); }, 60000));
  ASSERT_TRUE(spinUntil([&] { return world.store().requests(testing::FakeDocumentStore::kGet) >= 2; }, 60000));
  delayNextRead();
  const QFuture<void> slow = killSwitch->refresh();
  container.set(signedInUser, std::optional<QString>());
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider)) << "closed at once";
  awaited(slow);
  EXPECT_FALSE(container.read(loftdeskSyncGateOpenProvider)) << "the late answer is dropped";
}

TEST(SyncGate, LiveSyncIsArmedOnlyForAnExactTrue) {
  EXPECT_TRUE(releaseLiveSyncArmOpen(true));
  EXPECT_FALSE(releaseLiveSyncArmOpen(false));
  EXPECT_FALSE(releaseLiveSyncArmOpen(std::nullopt));
}

}  // namespace
}  // namespace pv
