#include "cloud/flows/sync/recovery_restore_flow.h"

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

// Each outcome of the recovery flow is its result; only a recovery reads
// the key's values anew, and only a failure is reported.
TEST(RecoveryRestoreFlowTest, EachOutcomeOfTheRecoveryIsItsResult) {
  testsupport::ensureApplication();
  using Ran = std::variant<AccountRecoveryFlowResult, std::exception_ptr>;
  struct Case {
    const char* name;
    Ran ran;
    std::size_t result;
    int recoveries;
    std::vector<QString> reported;
  };
  const Case cases[] = {
      {"recovered", AccountRecoveryFlowResult(AccountRecoveryFlowRecovered{}), 0, 1, {}},
      {"quarantined", AccountRecoveryFlowResult(AccountRecoveryFlowQuarantined{}), 1, 0, {}},
      {"mismatch", AccountRecoveryFlowResult(AccountRecoveryFlowIdentityMismatch{}), 2, 0, {}},
      {"failed", std::make_exception_ptr(Error("offline")), 3, 0, {u"accountRecoveryRestore"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reporter = std::make_shared<ContextReporter>();
    const Ran ran = c.ran;
    const AccountRecoveryRun run = [ran](StateContainer&, const QString& code, const QString&) {
      EXPECT_EQ(code, u"ABCDE-FGHJK"_s);
      if (const auto* failure = std::get_if<std::exception_ptr>(&ran)) {
        return QtFuture::makeExceptionalFuture<AccountRecoveryFlowResult>(*failure);
      }
      return QtFuture::makeReadyFuture(std::get<AccountRecoveryFlowResult>(ran));
    };
    StateContainer container(
        {Override::of(crashReporterProvider, ComputedProvider<std::shared_ptr<CrashReporter>>(
                                                 u"reporter"_s, [reporter](Ref&) -> std::shared_ptr<CrashReporter> {
                                                   return reporter;
                                                 })),
         Override::of(accountRecoveryRunProvider,
                      ComputedProvider<AccountRecoveryRun>(u"run"_s, [run](Ref&) { return run; }))});
    int recoveries = 0;
    QFuture<RecoveryRestoreResult> restored =
        runRecoveryRestore(container, u"ABCDE-FGHJK"_s, u"u1"_s, [&](StateContainer&) { ++recoveries; });
    ASSERT_TRUE(testsupport::spinUntil([&] { return restored.isFinished(); }));
    const RecoveryRestoreResult result = restored.result();
    EXPECT_EQ(result.index(), c.result);
    EXPECT_EQ(recoveries, c.recoveries);
    EXPECT_EQ(reporter->contexts, c.reported);
    if (const auto* done = std::get_if<RecoveryRestored>(&result)) {
      EXPECT_EQ(done->outcome, DocumentKeyRecoveryOutcome::noLocalDocument);
    }
  }
}

}  // namespace
}  // namespace pv
