// The reading side of transactions: everything the transaction dialog shows
// of one transaction, the plain look-ups of its split lines and tag ids, the
// live count, and the rewrite of a schedule's stored lines from a
// transaction's lines. Reads raise nothing of their own: a missing row reads
// as none, a missing name as the empty text.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "database/values/transactions/transaction_reads.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct SplitDraft;
struct TransactionSplit;

// A live transaction with its names, lines and tags, all read in one
// transaction; none for a missing or soft-deleted row. Names of
// soft-deleted payees and categories still show.
[[nodiscard]] std::optional<HydratedTransaction> readTransactionForEdit(AppDatabase& db, TransactionContext& tx,
                                                                        qint64 transactionId);
[[nodiscard]] QFuture<std::optional<HydratedTransaction>> readTransactionForEdit(AppDatabase& db,
                                                                                 qint64 transactionId);

[[nodiscard]] std::vector<TransactionSplit> splitsForTransaction(AppDatabase& db, TransactionContext& tx,
                                                                 qint64 transactionId);
[[nodiscard]] QFuture<std::vector<TransactionSplit>> splitsForTransaction(AppDatabase& db, qint64 transactionId);

[[nodiscard]] std::vector<qint64> tagIdsForTransaction(AppDatabase& db, TransactionContext& tx, qint64 transactionId);
[[nodiscard]] QFuture<std::vector<qint64>> tagIdsForTransaction(AppDatabase& db, qint64 transactionId);

// The number of live transactions, counted in SQL.
[[nodiscard]] qint64 transactionCount(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<qint64> transactionCount(AppDatabase& db);

// The schedule's stored children with its lines replaced by `lines` and its
// tags kept (none kept when the stored text does not read); none when both
// end up empty.
[[nodiscard]] std::optional<QString> childrenWithLines(AppDatabase& db, TransactionContext& tx,
                                                       const std::optional<QString>& children,
                                                       std::span<const SplitDraft> lines);
[[nodiscard]] QFuture<std::optional<QString>> childrenWithLines(AppDatabase& db, std::optional<QString> children,
                                                                std::vector<SplitDraft> lines);

}  // namespace pv
