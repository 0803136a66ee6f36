// Joining one of the account's synced documents into a fresh local file,
// as the Documents tab does: when the open document does not sync, the
// question whether to go on first; then the save panel and the join. Ends
// in one closed result that the tab words. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/sync/wiring/synced_join.h"

namespace pv {

class FilePanels;

// The open document does not sync and the user chose not to go on.
struct JoinDeclined {};
// The save panel failed before the join began; `error` for the crash
// report (the join reports the failures after it).
struct JoinPanelFailed {
  std::exception_ptr error;
};
using JoinDocumentResult = std::variant<JoinDeclined, JoinPanelFailed, SyncedJoinOutcome>;

struct JoinDocumentSteps {
  // Asked only when the open document does not sync: true to go on.
  std::function<QFuture<bool>()> askWhenUnbound;
  // Told once the join itself begins.
  std::function<void()> joining;
};

// Joins `documentUid` for the user through `panels`, which the run keeps.
[[nodiscard]] QFuture<JoinDocumentResult> runJoinDocument(StateContainer& container,
                                                          std::shared_ptr<FilePanels> panels,
                                                          const QString& documentUid, const QString& userUid,
                                                          JoinDocumentSteps steps);

}  // namespace pv
