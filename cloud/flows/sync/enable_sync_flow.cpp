#include "cloud/flows/sync/enable_sync_flow.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>

#include "app/state/state_container.h"
#include "cloud/flows/sync/sync_actions.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"
#include "documents/encryption/settled_value.h"

namespace pv {

namespace {

bool enabledNow(const DocumentSyncEnableFlowResult& result) {
  const auto* ran = std::get_if<DocumentSyncEnableFlowRan>(&result);
  return ran != nullptr && std::holds_alternative<DocumentSyncEnabled>(ran->result);
}

}  // namespace

QFuture<EnableSyncResult> runEnableSync(StateContainer& container, EnableSyncMode mode,
                                        std::optional<std::int64_t> consentedHeadVersion, const QString& userUid) {
  auto promise = std::make_shared<QPromise<EnableSyncResult>>();
  promise->start();
  QFuture<EnableSyncResult> done = promise->future();
  const auto end = [promise](EnableSyncResult result) {
    promise->addResult(std::move(result));
    promise->finish();
  };
  const auto fail = [end](const std::exception_ptr& error) { end(EnableSyncFailed{error}); };
  if (userUid.isEmpty()) {
    fail(std::make_exception_ptr(StateError("sync enable read while signed out")));
    return done;
  }
  StateContainer* const c = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  std::shared_ptr<CloudSyncActions> actions;
  QFuture<DocumentSyncEnableFlowResult> ran;
  try {
    actions = container.read(cloudSyncActionsProvider);
    ran = actions->enable(container, consentedHeadVersion, mode == EnableSyncMode::startAgain, userUid);
  } catch (...) {
    fail(std::current_exception());
    return done;
  }
  whenFinished(ran, [=](const QFuture<DocumentSyncEnableFlowResult>& ended) {
    if (lifetime.expired()) return end(EnableSyncStopped{});
    if (const std::exception_ptr failure = failureOf(ended)) return fail(failure);
    if (!holdsValue(ended)) return end(EnableSyncStopped{});
    const DocumentSyncEnableFlowResult result = ended.result();
    QFuture<void> reconciled;
    try {
      refreshSyncDocumentProviders(*c);
      if (mode == EnableSyncMode::enable) refreshDocumentsFloor(*c, userUid);
      const bool reconcile = mode == EnableSyncMode::startAgain || enabledNow(result);
      reconciled = reconcile ? actions->reconcileProtection(*c) : QtFuture::makeReadyFuture();
    } catch (...) {
      return fail(std::current_exception());
    }
    whenFinished(reconciled, [=](const QFuture<void>&) {
      if (lifetime.expired()) return end(EnableSyncStopped{});
      whenFinished(settledValueOf(*c, localDocumentUidProvider), [=](const QFuture<std::optional<QString>>& read) {
        EnableSyncRan outcome{result, std::nullopt};
        if (holdsValue(read)) outcome.documentUid = read.result();
        end(std::move(outcome));
      });
    });
  });
  return done;
}

}  // namespace pv
