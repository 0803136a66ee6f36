// Gives transactions a fresh edit stamp without changing anything else, so
// that a change to their splits, tags or attachments synchronises with them.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>

#include <span>
#include <vector>

namespace pv {

class AppDatabase;
class TransactionContext;

// One stamped write on `transactions` per run of at most 500 ids, in order,
// setting updated_at to the stamp of the rows with those ids. Ids without a
// row change nothing. Joins the caller's transaction; failures throw.
void touchTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> transactionIds);
// The same in a transaction of its own.
QFuture<void> touchTransactions(AppDatabase& db, std::vector<qint64> transactionIds);

}  // namespace pv
