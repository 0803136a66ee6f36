// The watch streams the register and its state values rebuild on: each
// gives its whole result on subscribe and again after every committed write
// to a table it reads. "Live" is deleted_at empty.
#pragma once

#include <QDate>
#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "database/engine/watch.h"
#include "database/values/shared_rows.h"

namespace pv {

class AppDatabase;
struct BalanceCheckpoint;
struct LedgerTransaction;
struct Transaction;
struct TransactionAttachment;
struct LedgerSplit;
struct LedgerTagLink;

// Live rows by id; an edit re-reads only the rows it wrote and shares the
// rest with the list before.
[[nodiscard]] Watch<SharedRows<LedgerTransaction>> watchAllTransactions(AppDatabase& db);
// Live rows of the account on either side, by date, then id; a write
// re-reads only the rows it touched.
[[nodiscard]] Watch<std::vector<Transaction>> watchTransactionsForAccount(AppDatabase& db, qint64 accountId);
// The same from `firstDay` on; all of them without one.
[[nodiscard]] Watch<std::vector<Transaction>> watchTransactionsForAccountWindowed(AppDatabase& db, qint64 accountId,
                                                                                  std::optional<QDate> firstDay);
// The statement of those two: ?1 the account, ?2 the first day's stored
// form when `windowed`.
[[nodiscard]] QString transactionsForAccountSql(bool windowed);
// Live transactions with a split line that transfers into the account, once
// per such line.
[[nodiscard]] Watch<std::vector<Transaction>> watchIncomingTransferParents(AppDatabase& db, qint64 accountId);
// Its statement: ?1 the account.
[[nodiscard]] QString incomingTransferParentsSql();
[[nodiscard]] Watch<std::vector<LedgerSplit>> watchSplits(AppDatabase& db);
[[nodiscard]] Watch<std::vector<LedgerTagLink>> watchTransactionTags(AppDatabase& db);
// Transactions with at least one live attachment.
[[nodiscard]] Watch<std::set<qint64>> watchTransactionIdsWithAttachment(AppDatabase& db);
// Live attachments of the transaction, oldest first.
[[nodiscard]] Watch<std::vector<TransactionAttachment>> watchAttachmentsForTransaction(AppDatabase& db,
                                                                                       qint64 transactionId);
[[nodiscard]] Watch<std::vector<BalanceCheckpoint>> watchCheckpointsForAccount(AppDatabase& db, qint64 accountId);

}  // namespace pv
