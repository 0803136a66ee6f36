// What the sync section's flows run, as one state value so that a test can
// put scripted outcomes in its place: the sync-enable flow (or its
// start-again form) over the open document, the manual push and pull of its
// sync service and the protection reconcile. UI thread only; every future
// finishes there.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/document_sync_enable_flow.h"
#include "cloud/sync/wiring/sync_runs.h"

namespace pv {

class CloudSyncActions {
 public:
  virtual ~CloudSyncActions() = default;
  // The enable flow over the open document for the user; `rematerialize`
  // first makes the document a new cloud document.
  [[nodiscard]] virtual QFuture<DocumentSyncEnableFlowResult> enable(StateContainer& container,
                                                                     std::optional<std::int64_t> consentedHeadVersion,
                                                                     bool rematerialize,
                                                                     const QString& userUid) = 0;
  // pushWithTriage over the open document's sync service.
  [[nodiscard]] virtual QFuture<PushRunResult> push(StateContainer& container, const QString& userUid) = 0;
  // pullWithHeldAnchor over the open document's sync service.
  [[nodiscard]] virtual QFuture<PullCounts> pull(StateContainer& container, const QString& userUid) = 0;
  // The document manager's reconcile of the open document's protection;
  // never fails.
  [[nodiscard]] virtual QFuture<void> reconcileProtection(StateContainer& container) = 0;
};

// Over the application's services.
extern const ComputedProvider<std::shared_ptr<CloudSyncActions>> cloudSyncActionsProvider;

}  // namespace pv
