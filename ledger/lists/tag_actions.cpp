#include "ledger/lists/tag_actions.h"

#include "database/access/lists/tags.h"
#include "database/database.h"

namespace pv {

QFuture<ListResult> TagActions::remove(qint64 tagId) const {
  AppDatabase* const db = &db_;
  return listWrite(db_, [db, tagId](TransactionContext& tx) -> ListResult {
    deleteTag(*db, tx, tagId);
    return ListDone{};
  });
}

}  // namespace pv
