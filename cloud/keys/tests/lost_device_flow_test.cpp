// The lost-device flow never fails: every way its removal, its bookkeeping
// and its two sign-outs can end is a row of the outcome table. Resuming
// after a sign-in drops only the removals that completed.
#include <gtest/gtest.h>

#include <deque>

#include "app/state/state_container.h"
#include "cloud/keys/services/lost_device_flow.h"
#include "cloud/keys/stores/lost_device_pending_store.h"
#include "cloud/keys/tests/keychain_fixture.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using testsupport::await;

const QString kUid = QStringLiteral("u1");
const QString kLost = QStringLiteral("devL");

OwnerDeviceRemovalResult complete() { return OwnerDeviceRemovalProgress{}; }
OwnerDeviceRemovalResult partial() {
  OwnerDeviceRemovalProgress progress;
  progress.report.sweepPending = {PartitionRef{"doc-a", "p1"}};
  return progress;
}
OwnerDeviceRemovalResult refused() { return OwnerDeviceRemovalRefused{QStringLiteral("the removal did not run")}; }

template <class T>
QFuture<T> failing(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}

// Each call answers from its script in turn; an empty script throws at once.
class ScriptedActions final : public LostDeviceActions {
 public:
  std::deque<std::function<QFuture<OwnerDeviceRemovalResult>()>> removals;
  std::function<QFuture<void>()> everywhere = [] { return QtFuture::makeReadyFuture(); };
  std::function<QFuture<void>()> here = [] { return QtFuture::makeReadyFuture(); };
  std::vector<QString> removed;
  int hereCalls = 0;

  QFuture<OwnerDeviceRemovalResult> removeDevice(const QString& deviceId, const QString&) override {
    removed.push_back(deviceId);
    if (removals.empty()) throw StateError("no removal scripted");
    auto next = removals.front();
    if (removals.size() > 1) removals.pop_front();
    return next();
  }
  QFuture<void> signOutEverywhere() override { return everywhere(); }
  QFuture<void> signOutHere() override {
    ++hereCalls;
    return here();
  }
};

std::function<QFuture<OwnerDeviceRemovalResult>()> gives(OwnerDeviceRemovalResult result) {
  return [result] { return QtFuture::makeReadyFuture(result); };
}

class LostDeviceFlowTest : public testsupport::KeychainFixture {
 protected:
  [[nodiscard]] LostDeviceOutcome run(bool alreadyRemoved = false) {
    return await(runLostDeviceFlow(actions, alreadyRemoved, pending, kLost, kUid));
  }
  [[nodiscard]] QStringList pendingIds() { return await(pending->read(kUid)); }

  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  std::shared_ptr<const LostDevicePendingStore> pending = std::make_shared<const LostDevicePendingStore>(kv);
  std::shared_ptr<ScriptedActions> actions = std::make_shared<ScriptedActions>();
};

TEST_F(LostDeviceFlowTest, TheRemovalsPartDecidesWhatIsRemembered) {
  struct Case {
    const char* name;
    std::function<QFuture<OwnerDeviceRemovalResult>()> removal;
    LostDeviceRemovalPart part;
    std::optional<QString> reason;
    bool pendingAfter;
  };
  const std::vector<Case> cases = {
      {"complete", gives(complete()), LostDeviceRemovalPart::complete, std::nullopt, false},
      {"partial", gives(partial()), LostDeviceRemovalPart::partial, std::nullopt, true},
      {"refused", gives(refused()), LostDeviceRemovalPart::refused, QStringLiteral("the removal did not run"), true},
      {"failed", [] { return failing<OwnerDeviceRemovalResult>(std::make_exception_ptr(StateError("x"))); },
       LostDeviceRemovalPart::failed, QStringLiteral("StateError"), true},
      {"throws at once", [] () -> QFuture<OwnerDeviceRemovalResult> { throw ArgumentError("deviceId", "empty"); },
       LostDeviceRemovalPart::failed, QStringLiteral("ArgumentError"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    await(pending->add(kUid, kLost));
    actions->removals = {c.removal};
    const LostDeviceOutcome outcome = run();
    EXPECT_EQ(outcome.removal, c.part);
    EXPECT_EQ(outcome.refusalReason, c.reason);
    EXPECT_TRUE(outcome.remainderSaved);
    EXPECT_TRUE(outcome.signedOutEverywhere);
    EXPECT_TRUE(outcome.signedOutHere);
    EXPECT_EQ(pendingIds().contains(kLost), c.pendingAfter);
  }
}

TEST_F(LostDeviceFlowTest, AnEarlierCompleteRemovalRunsOnlyTheSignOuts) {
  put(LostDevicePendingStore::itemName(kUid), QStringLiteral(R"(["other"])"));
  const LostDeviceOutcome outcome = run(true);
  EXPECT_TRUE(actions->removed.empty());
  EXPECT_EQ(outcome.removal, LostDeviceRemovalPart::complete);
  EXPECT_TRUE(outcome.remainderSaved);
  EXPECT_TRUE(outcome.signedOutHere);
  EXPECT_EQ(stored(LostDevicePendingStore::itemName(kUid)), QStringLiteral(R"(["other"])"));
}

TEST_F(LostDeviceFlowTest, ARemainderThatCannotBeRecordedIsSaidSo) {
  actions->removals = {gives(partial())};
  keychain->failWrites = true;
  EXPECT_FALSE(run().remainderSaved);
  actions->removals = {gives(complete())};
  EXPECT_TRUE(run().remainderSaved) << "nothing remains to record";
}

TEST_F(LostDeviceFlowTest, ThisDeviceSignsOutOnlyWhenEverySignInEnded) {
  struct Case {
    const char* name;
    std::function<QFuture<void>()> everywhere;
    std::function<QFuture<void>()> here;
    std::optional<SignOutEverywhereFailed> error;
    bool signedOutHere;
    int hereCalls;
  };
  const SignOutEverywhereFailed limit(QStringLiteral("too many calls today"), 429, true);
  const std::vector<Case> cases = {
      {"rate limited", [limit] { return failing<void>(std::make_exception_ptr(limit)); }, nullptr, limit, false, 0},
      {"another failure", [] { return failing<void>(std::make_exception_ptr(StateError("boom"))); }, nullptr,
       SignOutEverywhereFailed(QStringLiteral("unexpected: StateError"), std::nullopt, false), false, 0},
      {"here fails", nullptr, [] { return failing<void>(std::make_exception_ptr(StateError(
                                           "no sign-out action is available on this build"))); },
       std::nullopt, false, 1},
      {"here throws at once", nullptr, []() -> QFuture<void> { throw StateError("no sign-out action"); }, std::nullopt,
       false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actions = std::make_shared<ScriptedActions>();
    actions->removals = {gives(refused())};
    if (c.everywhere) actions->everywhere = c.everywhere;
    if (c.here) actions->here = c.here;
    const LostDeviceOutcome outcome = run();
    EXPECT_EQ(outcome.removal, LostDeviceRemovalPart::refused) << "the sign-out runs after a refused removal";
    EXPECT_EQ(outcome.signedOutEverywhere, !c.error.has_value());
    EXPECT_EQ(outcome.signOutEverywhereError, c.error);
    EXPECT_EQ(outcome.signedOutHere, c.signedOutHere);
    EXPECT_EQ(actions->hereCalls, c.hereCalls);
  }
}

TEST_F(LostDeviceFlowTest, ResumingDropsOnlyTheCompletedRemovals) {
  put(LostDevicePendingStore::itemName(kUid), QStringLiteral(R"(["a","b","c","d"])"));
  actions->removals = {gives(complete()), gives(partial()),
                       [] { return failing<OwnerDeviceRemovalResult>(std::make_exception_ptr(StateError("x"))); },
                       gives(complete())};
  const std::vector<QString> done = await(resumePendingLostDeviceRemovals(actions, pending, kUid));
  EXPECT_EQ(done, (std::vector<QString>{"a", "d"}));
  EXPECT_EQ(actions->removed, (std::vector<QString>{"a", "b", "c", "d"}));
  EXPECT_EQ(pendingIds(), QStringList({"b", "c"}));

  keychain->failReads = true;
  EXPECT_TRUE(await(resumePendingLostDeviceRemovals(actions, pending, kUid)).empty());
}

TEST_F(LostDeviceFlowTest, TheShellsResumptionExistsOnlyWithTheAppsActions) {
  StateContainer bare;
  EXPECT_EQ(bare.read(lostDeviceRemovalsProvider), nullptr);

  put(LostDevicePendingStore::itemName(kUid), QStringLiteral(R"(["a"])"));
  actions->removals = {gives(complete())};
  StateContainer wired({Override::of(lostDeviceActionsProvider,
                                     ComputedProvider<std::shared_ptr<LostDeviceActions>>(
                                         QStringLiteral("lostDeviceActionsProvider"),
                                         [this](Ref&) -> std::shared_ptr<LostDeviceActions> { return actions; })),
                        Override::of(lostDevicePendingStoreProvider,
                                     ComputedProvider<std::shared_ptr<const LostDevicePendingStore>>(
                                         QStringLiteral("lostDevicePendingStoreProvider"),
                                         [this](Ref&) { return pending; }))});
  const std::shared_ptr<LostDeviceRemovals> removals = wired.read(lostDeviceRemovalsProvider);
  ASSERT_NE(removals, nullptr);
  EXPECT_EQ(await(removals->resumePendingLostDeviceRemovals(kUid)), (std::vector<QString>{"a"}));
  EXPECT_TRUE(pendingIds().isEmpty());
}

}  // namespace
}  // namespace pv
