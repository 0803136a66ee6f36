#include "schedule/schedule_waiting_for_sync.h"

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/lifecycle_gates.h"
#include "documents/manager/document_manager_state.h"
#include "documents/manager/manager_services.h"

namespace pv {
namespace {

// Ends the deliveries when the value drops its subscription.
struct Listening {
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  ~Listening() { *alive = false; }
};

EventSource<bool> waitingSource(std::shared_ptr<AppDatabase> db, std::shared_ptr<DocumentRegistry> registry) {
  return [db = std::move(db), registry = std::move(registry)](std::function<void(const bool&)> onValue,
                                                              std::function<void(std::exception_ptr)>) {
    auto listening = std::make_shared<Listening>();
    const std::shared_ptr<bool> alive = listening->alive;
    if (!registry) {
      onValue(false);
      return std::shared_ptr<void>(listening);
    }
    whenFinished(registry->readLocalDocumentUid(*db),
                 [db, alive, onValue](const QFuture<std::optional<QString>>& read) {
                   if (!*alive) return;
                   const bool synced = holdsValue(read) && read.result().has_value() && !read.result()->isEmpty();
                   if (!synced || db->gates().hasPulledThisOpen()) {
                     onValue(false);
                     return;
                   }
                   onValue(true);
                   // Ends when the pull finishes or the document closes.
                   whenFinished(db->gates().waitForFirstPull(), [alive, onValue](const QFuture<bool>&) {
                     if (*alive) onValue(false);
                   });
                 });
    return std::shared_ptr<void>(listening);
  };
}

}  // namespace

const EventStreamProvider<bool> scheduleWaitingForSyncProvider(
    QStringLiteral("scheduleWaitingForSyncProvider"),
    [](Ref& ref) -> EventSource<bool> {
      AppDatabase* const raw = ref.watch(databaseProvider);
      if (raw == nullptr) return {};
      // The session's own handle keeps the database while a wait runs.
      std::shared_ptr<AppDatabase> db = ref.read(documentManagerProvider).database;
      if (db.get() != raw) return {};
      const std::shared_ptr<DocumentManagerServices> services = ref.watch(documentManagerServicesProvider);
      return waitingSource(std::move(db), services ? services->registry : nullptr);
    },
    Lifetime::whileWatched);

}  // namespace pv
