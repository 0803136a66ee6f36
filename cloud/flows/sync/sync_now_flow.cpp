#include "cloud/flows/sync/sync_now_flow.h"

#include <QCoreApplication>
#include <QPromise>

#include <memory>
#include <set>

#include "app/navigation/shell_inputs.h"
#include "app/state/state_container.h"
#include "cloud/blobs/attachment_sync.h"
#include "cloud/flows/sync/sync_actions.h"
#include "cloud/sync/live/documents_floor.h"
#include "cloud/sync/live_sync_values.h"
#include "cloud/sync/wiring/sync_wiring_state.h"
#include "core/future_watch.h"
#include "database/engine/state_error.h"

namespace pv {

namespace {

QObject* app() { return QCoreApplication::instance(); }

// One run: its promise and what it keeps between the steps.
struct SyncNowRun {
  StateContainer* container;
  std::weak_ptr<const void> lifetime;
  std::shared_ptr<CloudSyncActions> actions;
  QString userUid;
  QPromise<SyncNowResult> promise;
  std::optional<PushRunResult> push;

  void end(SyncNowResult result) {
    promise.addResult(std::move(result));
    promise.finish();
  }
  void fail(const std::exception_ptr& error) { end(SyncNowFailed{push, sortSyncFailure(error), error}); }
  [[nodiscard]] bool gone() const { return lifetime.expired(); }
};

void pulled(const std::shared_ptr<SyncNowRun>& run, const PullCounts& counts) {
  StateContainer& c = *run->container;
  afterSuccessfulPull(c, run->userUid);
  c.controller(pullMissingKeyVersionsProvider)
      .publish(std::set<qint64>(counts.missingKeyVersions.begin(), counts.missingKeyVersions.end()));
  const QDateTime at = c.read(autoSyncClockProvider)();
  c.controller(autoSyncStatusProvider).update([&](const AutoSyncStatus& s) {
    return s.copyWith({.lastSyncedAt = at});
  });
  run->end(SyncNowFinished{*run->push, counts});
}

void pull(const std::shared_ptr<SyncNowRun>& run) {
  QFuture<PullCounts> pulling;
  try {
    pulling = run->actions->pull(*run->container, run->userUid);
  } catch (...) {
    return run->fail(std::current_exception());
  }
  whenFinished(pulling, [run](const QFuture<PullCounts>& ended) {
    if (run->gone()) return run->end(SyncNowStopped{run->push});
    if (const std::exception_ptr failure = failureOf(ended)) return run->fail(failure);
    if (!holdsValue(ended)) return run->end(SyncNowStopped{run->push});
    try {
      pulled(run, ended.result());
    } catch (...) {
      run->fail(std::current_exception());
    }
  });
}

}  // namespace

QFuture<SyncNowResult> runSyncNow(StateContainer& container, const QString& userUid) {
  auto run = std::make_shared<SyncNowRun>();
  run->container = &container;
  run->lifetime = container.lifetime();
  run->userUid = userUid;
  run->promise.start();
  QFuture<SyncNowResult> result = run->promise.future();
  container.controller(pullMissingKeyVersionsProvider).publish({});
  if (userUid.isEmpty()) {
    run->fail(std::make_exception_ptr(StateError("sync now read while signed out")));
    return result;
  }
  QFuture<PushRunResult> pushing;
  try {
    run->actions = container.read(cloudSyncActionsProvider);
    pushing = run->actions->push(container, userUid);
  } catch (...) {
    run->fail(std::current_exception());
    return result;
  }
  whenFinished(pushing, [run](const QFuture<PushRunResult>& ended) {
    if (run->gone()) return run->end(SyncNowStopped{});
    if (const std::exception_ptr failure = failureOf(ended)) return run->fail(failure);
    if (!holdsValue(ended)) return run->end(SyncNowStopped{});
    run->push = ended.result();
    if (run->push->notice) return run->end(SyncNowHeldBack{*run->push});
    pull(run);
  });
  return result;
}

void afterSuccessfulPull(StateContainer& container, const QString& userUid) {
  refreshDocumentsFloor(container, userUid);
  container.controller(liveSyncGenerationProvider).restart();
  (void)uploadPendingAttachments(container);
}

QFuture<void> pullAgain(StateContainer& container, const QString& userUid) {
  StateContainer* const c = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const std::shared_ptr<CloudSyncActions> actions = container.read(cloudSyncActionsProvider);
  return thenOn(app(), actions->pull(container, userUid), [c, lifetime, userUid](const PullCounts&) {
    if (!lifetime.expired()) afterSuccessfulPull(*c, userUid);
  });
}

}  // namespace pv
