#include "cloud/flows/sync/join_document_flow.h"

#include <QPromise>

#include <optional>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "documents/commands/file_panels.h"

namespace pv {

namespace {

// True when the open document has a cloud uid of its own.
QFuture<bool> openDocumentSyncs(StateContainer& container) {
  AppDatabase* const database = container.read(databaseProvider);
  if (database == nullptr) return QtFuture::makeReadyFuture(false);
  return continueOn(database->getSetting(QString(settingKeys::kSyncDocumentUid)),
                    [](const QFuture<std::optional<QString>>& ended) {
                      return QtFuture::makeReadyFuture(holdsValue(ended) && ended.result() && !ended.result()->isEmpty());
                    });
}

}  // namespace

QFuture<JoinDocumentResult> runJoinDocument(StateContainer& container, std::shared_ptr<FilePanels> panels,
                                            const QString& documentUid, const QString& userUid,
                                            JoinDocumentSteps steps) {
  auto promise = std::make_shared<QPromise<JoinDocumentResult>>();
  promise->start();
  QFuture<JoinDocumentResult> done = promise->future();
  const auto end = [promise](JoinDocumentResult result) {
    promise->addResult(std::move(result));
    promise->finish();
  };
  StateContainer* const c = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  const QFuture<bool> decided =
      continueOn(openDocumentSyncs(container), [ask = steps.askWhenUnbound](const QFuture<bool>& syncs) {
        if (holdsValue(syncs) && syncs.result()) return QtFuture::makeReadyFuture(true);
        return ask ? ask() : QtFuture::makeReadyFuture(false);
      });
  whenFinished(decided, [=](const QFuture<bool>& answered) {
    if (lifetime.expired() || !holdsValue(answered) || !answered.result()) return end(JoinDeclined{});
    if (steps.joining) steps.joining();
    whenFinished(joinSyncedDocument(*c, *panels, documentUid, userUid),
                 [end, panels](const QFuture<SyncedJoinOutcome>& ended) {
                   if (holdsValue(ended)) return end(ended.result());
                   if (const std::exception_ptr failure = failureOf(ended)) return end(JoinPanelFailed{failure});
                   end(SyncedJoinOutcome(SyncedJoinCancelled{}));
                 });
  });
  return done;
}

}  // namespace pv
