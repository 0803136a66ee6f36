#include "cloud/flows/sync/enable_sync_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "cloud/flows/sync/sync_actions.h"
#include "cloud/flows/sync/tests/flow_fakes.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/error.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

using ScriptedActions = testsupport::ScriptedSyncActions;

class EnableSyncFlowTest : public ::testing::Test {
 protected:
  EnableSyncFlowTest() { testsupport::ensureApplication(); }

  EnableSyncResult run(EnableSyncMode mode, const QString& user = u"u1"_s) {
    QFuture<EnableSyncResult> ran = runEnableSync(container, mode, std::nullopt, user);
    EXPECT_TRUE(testsupport::spinUntil([&] { return ran.isFinished(); }));
    return ran.result();
  }

  std::shared_ptr<ScriptedActions> actions = std::make_shared<ScriptedActions>();
  StateContainer container{
      {Override::of(cloudSyncActionsProvider,
                    ComputedProvider<std::shared_ptr<CloudSyncActions>>(
                        u"actions"_s, [a = actions](Ref&) -> std::shared_ptr<CloudSyncActions> { return a; })),
       Override::of(localDocumentUidProvider,
                    FutureProvider<std::optional<QString>>(u"uid"_s, [](Ref&) {
                      return std::optional(QtFuture::makeReadyFuture(std::optional<QString>(u"doc-7"_s)));
                    }))}};
};

// Enabling reconciles the protection only once sync was enabled; starting
// again reconciles it whatever the result. Each run reads the uid anew.
TEST_F(EnableSyncFlowTest, TheProtectionIsReconciledAsTheModeAndResultSay) {
  struct Case {
    const char* name;
    EnableSyncMode mode;
    DocumentSyncEnableFlowResult result;
    int reconciles;
  };
  const Case cases[] = {
      {"enabled", EnableSyncMode::enable, DocumentSyncEnableFlowRan{DocumentSyncEnabled{}, std::nullopt}, 1},
      {"cap reached", EnableSyncMode::enable, DocumentSyncEnableFlowRan{DocumentSyncEnableCapReached{}, std::nullopt},
       0},
      {"again, cap reached", EnableSyncMode::startAgain,
       DocumentSyncEnableFlowRan{DocumentSyncEnableCapReached{}, std::nullopt}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    actions->reconciles = 0;
    actions->rematerialized.clear();
    actions->enabled = c.result;
    const EnableSyncResult result = run(c.mode);
    const auto* ran = std::get_if<EnableSyncRan>(&result);
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(ran->result.index(), c.result.index());
    EXPECT_EQ(ran->documentUid, std::optional<std::optional<QString>>(u"doc-7"_s));
    EXPECT_EQ(actions->reconciles, c.reconciles);
    EXPECT_EQ(actions->rematerialized, std::vector<bool>{c.mode == EnableSyncMode::startAgain});
  }
}

TEST_F(EnableSyncFlowTest, AFailedRunOrNoUserEndsFailedWithoutAReconcile) {
  const std::exception_ptr offline = std::make_exception_ptr(Error("offline"));
  actions->enabled = offline;
  EnableSyncResult result = run(EnableSyncMode::enable);
  ASSERT_TRUE(std::holds_alternative<EnableSyncFailed>(result));
  EXPECT_EQ(std::get<EnableSyncFailed>(result).error, offline);
  result = run(EnableSyncMode::startAgain, QString());
  ASSERT_TRUE(std::holds_alternative<EnableSyncFailed>(result));
  EXPECT_EQ(actions->rematerialized.size(), 1u) << "signed out runs nothing";
  EXPECT_EQ(actions->reconciles, 0);
}

}  // namespace
}  // namespace pv
