#include "ledger/register/schedule_from_row.h"

#include "database/access/transactions/transaction_reads.h"
#include "database/database.h"
#include "database/tables/transaction_splits_table.h"

namespace pv {

QFuture<RowScheduleSeed> scheduleSeedOfTransaction(AppDatabase& db, qint64 transactionId) {
  return db.transaction<RowScheduleSeed>([&db, transactionId](TransactionContext& tx) {
    RowScheduleSeed seed;
    for (const TransactionSplit& split : splitsForTransaction(db, tx, transactionId)) {
      seed.splits.push_back({.categoryId = split.categoryId,
                             .transferAccountId = split.transferAccountId,
                             .amount = split.amount,
                             .comment = split.comment});
    }
    const std::vector<qint64> tags = tagIdsForTransaction(db, tx, transactionId);
    seed.tagIds = std::set<qint64>(tags.begin(), tags.end());
    return seed;
  });
}

}  // namespace pv
