#include "import/feeds/feed_match_account.h"

#include <utility>

#include "database/access/accounts/accounts.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {

QFuture<FeedMatchAccount> addFeedMatchAccount(AppDatabase& db, QString name) {
  NewAccount fresh;
  fresh.name = std::move(name);
  return db.transaction<FeedMatchAccount>([&db, fresh](TransactionContext& tx) {
    const qint64 id = addAccount(db, tx, fresh);
    // The uid is given by the write's stamping: read it back.
    Statement select = tx.connection().prepare("SELECT uid FROM accounts WHERE id = ?");
    select.bind(1, id);
    if (!select.step() || select.row().isNull(0)) return FeedMatchAccount{id, std::nullopt};
    return FeedMatchAccount{id, select.row().text(0)};
  });
}

}  // namespace pv
