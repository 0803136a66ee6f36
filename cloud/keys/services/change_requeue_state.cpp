#include "cloud/keys/services/change_requeue_state.h"

#include <QFuture>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "cloud/sync/pending_changes_tracker.h"
#include "database/database.h"
#include "database/engine/state_error.h"

namespace pv {

const ComputedProvider<ChangeRequeue> changeRequeueProvider(
    QStringLiteral("changeRequeueProvider"), [](Ref& ref) -> ChangeRequeue {
      AppDatabase* const db = ref.watch(databaseProvider);
      if (db == nullptr) {
        return [] {
          return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(StateError("no document is open")));
        };
      }
      return [db] {
        // The requeue's scans hold what they need; the tracker itself can go.
        PendingChangesTracker tracker(*db, db->clock());
        return tracker.requeueAll();
      };
    });

}  // namespace pv
