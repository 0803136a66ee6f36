#include "cloud/flows/sync/reanchor_flow.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "app/state/state_container.h"
#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/flows/sync/tests/flow_fakes.h"
#include "core/error.h"
#include "core/tests/test_application.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

using testsupport::ContextReporter;

// One attempt whose steps give what the case sets, counting the affirms.
struct Script {
  ReAnchorPrepared prepared = ReAnchorReady{};
  std::exception_ptr affirmFails;
  AccountReAnchorAffirmResult affirmed = AccountReAnchorCompleted{};
  int affirms = 0;
};

class ScriptedAttempt final : public ReAnchorAttempt {
 public:
  explicit ScriptedAttempt(std::shared_ptr<Script> script) : script_(std::move(script)) {}
  QFuture<ReAnchorPrepared> prepare(const QString&) override { return QtFuture::makeReadyFuture(script_->prepared); }
  QFuture<AccountReAnchorAffirmResult> affirm(const QString&) override {
    ++script_->affirms;
    if (script_->affirmFails) {
      return QtFuture::makeExceptionalFuture<AccountReAnchorAffirmResult>(script_->affirmFails);
    }
    return QtFuture::makeReadyFuture(script_->affirmed);
  }

 private:
  std::shared_ptr<Script> script_;
};

// Prepare's refusal ends the run unasked; a declined warning runs no
// affirm; a completed affirm runs the completion step; a failed one is
// reported. The result is the step that ended the run.
TEST(ReAnchorFlowTest, EachStepThatEndsTheRunIsItsResult) {
  testsupport::ensureApplication();
  struct Case {
    const char* name;
    ReAnchorPrepared prepared;
    bool affirm;
    bool affirmFails;
    std::size_t result;
    int asks;
    int affirms;
    int completions;
    std::vector<QString> reported;
  };
  const Case cases[] = {
      {"refused", AccountReAnchorNoValidBeacon{}, true, false, 0, 0, 0, 0, {}},
      {"declined", ReAnchorReady{}, false, false, 1, 1, 0, 0, {}},
      {"failed", ReAnchorReady{}, true, true, 2, 1, 1, 0, {u"accountReAnchor"_s}},
      {"completed", ReAnchorReady{}, true, false, 3, 1, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto script = std::make_shared<Script>();
    script->prepared = c.prepared;
    if (c.affirmFails) script->affirmFails = std::make_exception_ptr(Error("offline"));
    auto reporter = std::make_shared<ContextReporter>();
    ReAnchorActions actions;
    actions.begin = [script](StateContainer&) {
      return QtFuture::makeReadyFuture(std::shared_ptr<ReAnchorAttempt>(std::make_shared<ScriptedAttempt>(script)));
    };
    StateContainer container(
        {Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                                 u"reporter"_s, [reporter](Ref&) -> std::shared_ptr<CrashReporter> {
                                                   return reporter;
                                                 })),
         Override::of(reAnchorActionsProvider,
                      ComputedProvider<ReAnchorActions>(u"actions"_s, [actions](Ref&) { return actions; }))});
    int asks = 0;
    int completions = 0;
    ReAnchorSteps steps;
    steps.affirm = [&] {
      ++asks;
      return QtFuture::makeReadyFuture(c.affirm);
    };
    steps.completed = [&](StateContainer&) { ++completions; };
    QFuture<ReAnchorResult> ran = runReAnchor(container, u"u1"_s, std::move(steps));
    ASSERT_TRUE(testsupport::spinUntil([&] { return ran.isFinished(); }));
    EXPECT_EQ(ran.result().index(), c.result);
    EXPECT_EQ(asks, c.asks);
    EXPECT_EQ(script->affirms, c.affirms);
    EXPECT_EQ(completions, c.completions);
    EXPECT_EQ(reporter->contexts, c.reported);
  }
}

}  // namespace
}  // namespace pv
