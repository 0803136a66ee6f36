#include "database/stamps/touch_transactions.h"

#include "database/database.h"
#include "database/engine/internal/sql_text.h"
#include "database/tables/transactions_table.h"

namespace pv {

void touchTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> transactionIds) {
  const TransactionsTable& transactions = db.transactions();
  for (std::vector<qint64>& chunk : chunksOf(transactionIds)) {
    StampedRows rows;
    rows.ids = std::move(chunk);
    db.writeStamped(
        tx, transactions,
        [&](const QDateTime& stamp) {
          const QString where = QStringLiteral("id IN (") + internal::placeholders(rows.ids.size()) + QLatin1Char(')');
          transactions.update(tx.connection(), TransactionsCompanion{.updatedAt = stamp}, where,
                              internal::idValues(rows.ids));
        },
        rows);
  }
}

QFuture<void> touchTransactions(AppDatabase& db, std::vector<qint64> transactionIds) {
  return db.transaction<void>(
      [&db, ids = std::move(transactionIds)](TransactionContext& tx) { touchTransactions(db, tx, ids); });
}

}  // namespace pv
