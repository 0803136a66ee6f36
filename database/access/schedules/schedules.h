// The rows of scheduled_transactions: stamped insert, update, soft delete
// and restore, reads, purge, and the three watch streams of the schedule
// page, the register's bill preview and the start-up catch-up. Each
// operation has a form over the caller's transaction and one that opens its
// own and returns a future.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>

#include <vector>

#include "database/engine/state_error.h"
#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct ScheduledTransaction;
struct ScheduledTransactionsCompanion;

// No schedule has the id asked for.
class ScheduledTransactionNotFound : public StateError {
 public:
  explicit ScheduledTransactionNotFound(qint64 scheduleId);
};

// The new row's id; updated_at is the stamp.
qint64 addScheduledTransaction(AppDatabase& db, TransactionContext& tx, const ScheduledTransactionsCompanion& row);
QFuture<qint64> addScheduledTransaction(AppDatabase& db, ScheduledTransactionsCompanion row);

// The companion's present slots and the stamp; an unknown id changes nothing.
void updateScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId,
                                const ScheduledTransactionsCompanion& changes);
QFuture<void> updateScheduledTransaction(AppDatabase& db, qint64 scheduleId, ScheduledTransactionsCompanion changes);

// deleted_at only: updated_at stays.
void deleteScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId);
QFuture<void> deleteScheduledTransaction(AppDatabase& db, qint64 scheduleId);

// Live again, and set going from its next occurrence, without a payment
// limit, when it had run out by posting. True when a deleted row was
// restored; a live row is left as it is.
bool restoreScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId);
QFuture<bool> restoreScheduledTransaction(AppDatabase& db, qint64 scheduleId);

// Live or deleted; ScheduledTransactionNotFound without such row.
[[nodiscard]] ScheduledTransaction getScheduledTransaction(AppDatabase& db, TransactionContext& tx,
                                                           qint64 scheduleId);
[[nodiscard]] QFuture<ScheduledTransaction> getScheduledTransaction(AppDatabase& db, qint64 scheduleId);

// Removes the row outright: no stamp, nothing queued for synchronisation.
void purgeScheduledTransaction(AppDatabase& db, TransactionContext& tx, qint64 scheduleId);
QFuture<void> purgeScheduledTransaction(AppDatabase& db, qint64 scheduleId);

// Live schedules of the portfolio by next date.
[[nodiscard]] Watch<std::vector<ScheduledTransaction>> watchScheduledTransactions(AppDatabase& db, qint64 portfolioId);
// Live schedules of the portfolio due on or before `day`.
[[nodiscard]] Watch<std::vector<ScheduledTransaction>> watchDueScheduledTransactions(AppDatabase& db,
                                                                                     qint64 portfolioId, QDate day);
// Soft-deleted schedules of the portfolio, most recently deleted first.
[[nodiscard]] Watch<std::vector<ScheduledTransaction>> watchDeletedScheduledTransactions(AppDatabase& db,
                                                                                         qint64 portfolioId);

}  // namespace pv
