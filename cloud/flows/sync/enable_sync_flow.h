// Enabling sync for the open document, or starting it again as a new cloud
// document: the enable flow, then the document values read anew (and, when
// enabling, the floor lines), the protection reconciled (when enabling,
// only once sync was enabled; when starting again, whatever the result)
// and the document's cloud uid read afresh. Ends in one closed result that
// the sync section words. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/document_sync_enable_flow.h"

namespace pv {

enum class EnableSyncMode { enable, startAgain };

struct EnableSyncRan {
  DocumentSyncEnableFlowResult result;
  // The open document's cloud uid as read after the run; none when it could
  // not be read.
  std::optional<std::optional<QString>> documentUid;
};
// `error` for the crash report.
struct EnableSyncFailed {
  std::exception_ptr error;
};
// The enable flow was cancelled, or the state container went.
struct EnableSyncStopped {};
using EnableSyncResult = std::variant<EnableSyncRan, EnableSyncFailed, EnableSyncStopped>;

// Over cloudSyncActionsProvider for the user; signed out (an empty uid)
// fails.
[[nodiscard]] QFuture<EnableSyncResult> runEnableSync(StateContainer& container, EnableSyncMode mode,
                                                      std::optional<std::int64_t> consentedHeadVersion,
                                                      const QString& userUid);

}  // namespace pv
