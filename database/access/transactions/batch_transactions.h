// Batches over the register's selected rows: what they all share (the
// outcome, distinct ids and the chunked look-ups; the reasons a row is left
// out are in database/values/transactions/batch_transactions.h) and the two
// that place transactions in accounts, paste and move. A batch runs in one
// transaction and never fails for a row that does not fit: the row is left
// out with its reason. Any exception rolls the whole batch back and reaches
// the caller.
//
// Row ids: a positive id is a transaction, a negative one a split line shown
// from another account's transaction (the line's id negated), zero no row.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "database/tables/transactions_table.h"
#include "database/values/transactions/batch_transactions.h"

namespace pv {

class AppDatabase;
class AttachmentService;
class TransactionContext;

// Puts back what a batch did, in its own transaction; the result counts the
// rows or lines that changed after the batch and were left as they are.
using BatchUndo = std::function<QFuture<qint64>()>;

struct BatchOutcome {
  std::vector<qint64> changed{};
  std::vector<qint64> unchanged{};
  // In input order.
  std::vector<std::pair<qint64, BatchLeft>> left{};
  // Set exactly when `changed` is not empty.
  BatchUndo undo{};
  // Paste only: the copy of each id of `changed`, at its position.
  std::vector<qint64> created{};
};

// First appearances, in order.
[[nodiscard]] std::vector<qint64> distinctIds(std::span<const qint64> ids);

// The live rows of the positive ids, by id.
[[nodiscard]] std::map<qint64, Transaction> liveTransactionRows(AppDatabase& db, TransactionContext& tx,
                                                                std::span<const qint64> ids);
// The ids that a live trade names as its cash entry.
[[nodiscard]] std::set<qint64> tradeCashEntries(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids);
[[nodiscard]] std::set<qint64> tradeCashEntries(AppDatabase& db, TransactionContext& tx,
                                                const std::map<qint64, Transaction>& rows);

// The state a copy gets: reconciled becomes cleared, the others stay.
[[nodiscard]] std::optional<qint64> pastedState(std::optional<qint64> stateCode);

// Copies the rows, with their split lines, tags and (given a store)
// attachment files, into the register's account. A failure deletes the files
// this batch copied before it is passed on.
BatchOutcome pasteTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                               qint64 targetAccountId, AttachmentService* attachments);
[[nodiscard]] QFuture<BatchOutcome> pasteTransactions(AppDatabase& db, std::vector<qint64> ids, qint64 targetAccountId,
                                                      AttachmentService* attachments);

// Moves the side of each row that the register shows (for a split line: the
// line's transfer account) to `destinationAccountId`.
BatchOutcome moveTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                              qint64 destinationAccountId, qint64 registerAccountId);
[[nodiscard]] QFuture<BatchOutcome> moveTransactions(AppDatabase& db, std::vector<qint64> ids,
                                                     qint64 destinationAccountId, qint64 registerAccountId);

}  // namespace pv
