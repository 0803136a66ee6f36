// Syncing the open document now, as the sync section's button does: the
// push with its triage, then (unless the triage held records back with a
// notice) the pull, and after a pull that went through the floor lines read
// anew, live sync restarted, the held attachments uploaded, the missing key
// versions published and the time of this finished sync recorded as the
// last one. Ends in one closed result. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <optional>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/flows/sync/sync_failure.h"
#include "cloud/sync/pull_counts.h"
#include "cloud/sync/wiring/sync_runs.h"

namespace pv {

// The triage held records back with a notice: nothing was pulled.
struct SyncNowHeldBack {
  PushRunResult push;
};
struct SyncNowFinished {
  PushRunResult push;
  PullCounts counts;
};
// `push` when the push went through before the failure; `error` for the
// crash report.
struct SyncNowFailed {
  std::optional<PushRunResult> push;
  SyncFailure failure;
  std::exception_ptr error;
};
// A step was cancelled, or the state container went.
struct SyncNowStopped {
  std::optional<PushRunResult> push;
};
using SyncNowResult = std::variant<SyncNowHeldBack, SyncNowFinished, SyncNowFailed, SyncNowStopped>;

// Over cloudSyncActionsProvider for the user; signed out (an empty uid)
// fails.
[[nodiscard]] QFuture<SyncNowResult> runSyncNow(StateContainer& container, const QString& userUid);

// What follows a pull that went through: the floor lines read anew, live
// sync restarted and the held attachments uploaded.
void afterSuccessfulPull(StateContainer& container, const QString& userUid);
// The pull again, then afterSuccessfulPull: the floor recovery's retry.
[[nodiscard]] QFuture<void> pullAgain(StateContainer& container, const QString& userUid);

}  // namespace pv
