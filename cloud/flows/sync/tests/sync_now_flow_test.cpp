#include "cloud/flows/sync/sync_now_flow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <variant>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "cloud/flows/sync/sync_actions.h"
#include "cloud/flows/sync/tests/flow_fakes.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/error.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

using ScriptedActions = testsupport::ScriptedSyncActions;

template <class T>
Override constant(const ComputedProvider<T>& provider, T value) {
  return Override::of(provider, ComputedProvider<T>(provider.name(), [value](Ref&) { return value; }));
}

class SyncNowFlowTest : public ::testing::Test {
 protected:
  SyncNowFlowTest() { testsupport::ensureApplication(); }
  SyncNowResult run(const QString& user = u"u1"_s) {
    QFuture<SyncNowResult> ran = runSyncNow(container, user);
    EXPECT_TRUE(testsupport::spinUntil([&] { return ran.isFinished(); }));
    return ran.result();
  }

  const QDateTime at{QDate(2026, 3, 1), QTime(14, 5)};
  std::shared_ptr<ScriptedActions> actions = std::make_shared<ScriptedActions>();
  StateContainer container{{constant<std::shared_ptr<CloudSyncActions>>(cloudSyncActionsProvider, actions),
                            constant<std::function<QDateTime()>>(autoSyncClockProvider, [this] { return at; })}};
};

TEST_F(SyncNowFlowTest, AFinishedSyncPublishesTheMissingVersionsAndIsTheLastSynced) {
  PushRunResult push;
  push.pushed = 4;
  actions->pushed = push;
  PullCounts counts;
  counts.fetched = 5;
  counts.missingKeyVersions = {2};
  actions->pulled = counts;
  const SyncNowResult result = run();
  const auto* finished = std::get_if<SyncNowFinished>(&result);
  ASSERT_NE(finished, nullptr);
  EXPECT_EQ(finished->push, push);
  EXPECT_EQ(finished->counts.fetched, 5);
  EXPECT_EQ(container.read(pullMissingKeyVersionsProvider), (std::set<qint64>{2}));
  EXPECT_EQ(container.read(autoSyncStatusProvider).lastSyncedAt, at);
}

TEST_F(SyncNowFlowTest, ANoticeOfTheTriageEndsTheSyncBeforeThePull) {
  PushRunResult push;
  push.notice = u"2 changes couldn't be synced."_s;
  actions->pushed = push;
  const SyncNowResult result = run();
  ASSERT_TRUE(std::holds_alternative<SyncNowHeldBack>(result));
  EXPECT_EQ(std::get<SyncNowHeldBack>(result).push, push);
  EXPECT_EQ(actions->pulls, 0);
  EXPECT_EQ(container.read(autoSyncStatusProvider).lastSyncedAt, std::nullopt);
}

// A failure keeps the push that went before it and records no sync.
TEST_F(SyncNowFlowTest, AFailedStepIsSortedAndRecordsNoSync) {
  struct Case {
    const char* name;
    bool inPush;
    std::exception_ptr failure;
    SyncFailure sorted;
  };
  const Case cases[] = {
      {"push", true, std::make_exception_ptr(DocumentBindingMismatch(u"doc-1"_s)), SyncBindingMismatch{u"doc-1"_s}},
      {"pull", false, std::make_exception_ptr(ManifestFloorSelfRevokedException()), SyncSelfRevoked{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actions->pushed = c.inPush ? std::variant<PushRunResult, std::exception_ptr>(c.failure) : PushRunResult{};
    actions->pulled = c.failure;
    const SyncNowResult result = run();
    const auto* failed = std::get_if<SyncNowFailed>(&result);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->failure, c.sorted);
    EXPECT_EQ(failed->push.has_value(), !c.inPush);
    EXPECT_EQ(failed->error, c.failure);
  }
  EXPECT_EQ(container.read(autoSyncStatusProvider).lastSyncedAt, std::nullopt);
}

TEST_F(SyncNowFlowTest, SignedOutFailsWithoutAPush) {
  const SyncNowResult result = run(QString());
  ASSERT_TRUE(std::holds_alternative<SyncNowFailed>(result));
  EXPECT_EQ(std::get<SyncNowFailed>(result).failure, SyncFailure(SyncDidNotFinish{}));
  EXPECT_EQ(actions->pulls, 0);
}

}  // namespace
}  // namespace pv
