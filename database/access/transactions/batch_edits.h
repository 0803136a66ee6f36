// The register's batches that change selected transactions in place: payee
// or category by name, one tag toggled or all tags cleared, the state of
// either side, the move to the trash and the acceptance of imported sides;
// and the two counts the register asks before it warns. Every batch runs in
// one transaction, leaves rows that do not fit with their BatchLeft reason
// and returns a BatchOutcome whose undo puts back only rows still as the
// batch left them (delete puts back every row).
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <span>
#include <vector>

#include "core/enums.h"
#include "database/access/transactions/batch_transactions.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// A blank name clears the reference; any other is found or created once per
// batch, and only when some row takes it. A refused save throws StateError.
BatchOutcome changePayees(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids, const QString& name,
                          qint64 registerAccountId);
[[nodiscard]] QFuture<BatchOutcome> changePayees(AppDatabase& db, std::vector<qint64> ids, QString name,
                                                 qint64 registerAccountId);
BatchOutcome changeCategories(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                              const QString& name, qint64 registerAccountId);
[[nodiscard]] QFuture<BatchOutcome> changeCategories(AppDatabase& db, std::vector<qint64> ids, QString name,
                                                     qint64 registerAccountId);

// Removes the tag when every taggable row has it, else adds it.
BatchOutcome toggleTransactionTag(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids, qint64 tagId,
                                  bool skipUnchanged);
[[nodiscard]] QFuture<BatchOutcome> toggleTransactionTag(AppDatabase& db, std::vector<qint64> ids, qint64 tagId,
                                                         bool skipUnchanged);
BatchOutcome clearTransactionTags(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                                  bool skipUntagged);
[[nodiscard]] QFuture<BatchOutcome> clearTransactionTags(AppDatabase& db, std::vector<qint64> ids, bool skipUntagged);

struct StateBatchOptions {
  // Both sides of a transfer, not only the one the register shows.
  bool bothSides = false;
  // Rows whose affected sides are not all in this state stay unchanged.
  std::optional<TransactionState> onlyIfCurrently{};
  bool skipUnchanged = true;
};

BatchOutcome setTransactionStates(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                                  TransactionState state, qint64 registerAccountId, StateBatchOptions options = {});
[[nodiscard]] QFuture<BatchOutcome> setTransactionStates(AppDatabase& db, std::vector<qint64> ids,
                                                         TransactionState state, qint64 registerAccountId,
                                                         StateBatchOptions options = {});

// The live rows whose affected side is reconciled; 0 when the new state is
// reconciled. Reads only.
[[nodiscard]] qint64 countMarkedForState(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids,
                                         TransactionState state, bool bothSides, qint64 registerAccountId);
[[nodiscard]] QFuture<qint64> countMarkedForState(AppDatabase& db, std::vector<qint64> ids, TransactionState state,
                                                  bool bothSides, qint64 registerAccountId);

BatchOutcome deleteTransactions(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids);
[[nodiscard]] QFuture<BatchOutcome> deleteTransactions(AppDatabase& db, std::vector<qint64> ids);

// The live rows, trade cash entries aside, with a cleared or reconciled side.
// Reads only.
[[nodiscard]] qint64 countMarkedForDelete(AppDatabase& db, TransactionContext& tx, std::span<const qint64> ids);
[[nodiscard]] QFuture<qint64> countMarkedForDelete(AppDatabase& db, std::vector<qint64> ids);

// Every imported side in the account becomes cleared.
BatchOutcome acceptImportedTransactions(AppDatabase& db, TransactionContext& tx, qint64 accountId);
[[nodiscard]] QFuture<BatchOutcome> acceptImportedTransactions(AppDatabase& db, qint64 accountId);

}  // namespace pv
