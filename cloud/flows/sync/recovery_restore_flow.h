// Restoring the account from its recovery code on this computer, as the
// Recovery tab does: the account recovery flow built over the escrow,
// anchor, lane and ring transports, run for the code, and once it
// recovered the values that follow the account key read anew. Ends in one
// closed result that the tab words. The code is a secret: it goes into no
// log, error or report. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/account_recovery_flow.h"

namespace pv {

enum class DocumentKeyRecoveryOutcome { recovered, noLocalDocument, forged, unanchored, notYetPublished };

[[nodiscard]] DocumentKeyRecoveryOutcome documentKeyRecoveryOutcomeOf(const AccountRecoveryFlowRecovered& recovered);

// Gathers the recovery flow's parts and runs it for the trimmed code.
using AccountRecoveryRun =
    std::function<QFuture<AccountRecoveryFlowResult>(StateContainer& container, const QString& code,
                                                     const QString& userUid)>;
// Over the application's services, with this computer's platform "Linux".
extern const ComputedProvider<AccountRecoveryRun> accountRecoveryRunProvider;

struct RecoveryRestored {
  DocumentKeyRecoveryOutcome outcome;
};
// The code did not work.
struct RecoveryRestoreQuarantined {};
// This device is registered under other keys.
struct RecoveryRestoreIdentityMismatch {};
// The run failed (reported under "accountRecoveryRestore").
struct RecoveryRestoreFailed {
  std::exception_ptr error;
};
using RecoveryRestoreResult =
    std::variant<RecoveryRestored, RecoveryRestoreQuarantined, RecoveryRestoreIdentityMismatch, RecoveryRestoreFailed>;

// Runs accountRecoveryRunProvider for the code and the user; `recovered`
// runs once it recovered, while the container lives, even when no screen
// waits for the result.
[[nodiscard]] QFuture<RecoveryRestoreResult> runRecoveryRestore(StateContainer& container, const QString& code,
                                                                const QString& userUid,
                                                                std::function<void(StateContainer&)> recovered);

}  // namespace pv
