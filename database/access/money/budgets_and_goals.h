// A category's recorded budget for single months (budget_limit_history, one
// row per category and month, keyed by a natural-key uid) and the goals of a
// portfolio. Each operation has a form over the caller's transaction and one
// that opens its own and returns a future; a write that reads rows first
// reads and writes in that one transaction, so two calls for one month
// cannot both insert it. Failures throw (ArgumentError for a companion
// without its key, DatabaseError from SQLite).
// Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>

#include <vector>

#include "database/engine/watch.h"

namespace pv {

class AppDatabase;
class Decimal;
class TransactionContext;
struct BudgetLimitHistoryCompanion;
struct BudgetLimitHistoryData;
struct Goal;
struct GoalsCompanion;

// What setting a month's figure did: nothing; a row inserted or a deleted
// one revived where none was live; a live row overwritten; the month's live
// rows soft-deleted.
enum class BudgetMonthRecordChange { none, added, replaced, removed };
// "BudgetMonthRecordChange.added".
[[nodiscard]] QString toString(BudgetMonthRecordChange change);

// The category's live month rows, latest month first, then highest id.
[[nodiscard]] std::vector<BudgetLimitHistoryData> budgetMonthRecordsOf(AppDatabase& db, TransactionContext& tx,
                                                                       qint64 categoryId);
[[nodiscard]] QFuture<std::vector<BudgetLimitHistoryData>> budgetMonthRecordsOf(AppDatabase& db, qint64 categoryId);

// Records `limit` for the month of `day` (stored as its first day), on the
// month's first live row, else its latest deleted one, else a new row; other
// live rows of the month go. A zero limit soft-deletes the month's live rows.
BudgetMonthRecordChange setBudgetMonthRecord(AppDatabase& db, TransactionContext& tx, qint64 categoryId, QDate day,
                                             const Decimal& limit);
[[nodiscard]] QFuture<BudgetMonthRecordChange> setBudgetMonthRecord(AppDatabase& db, qint64 categoryId, QDate day,
                                                                    Decimal limit);

// Soft-deletes the row when it is live.
void removeBudgetMonthRecord(AppDatabase& db, TransactionContext& tx, qint64 rowId);
QFuture<void> removeBudgetMonthRecord(AppDatabase& db, qint64 rowId);

// The import's write: the companion's present slots on the row of its
// category and month (revived when deleted), or a new row; other rows of
// the month stay. ArgumentError without category id or month.
void upsertBudgetLimitHistory(AppDatabase& db, TransactionContext& tx, const BudgetLimitHistoryCompanion& row);
QFuture<void> upsertBudgetLimitHistory(AppDatabase& db, BudgetLimitHistoryCompanion row);

// Every live month row of every category, in no set order.
[[nodiscard]] Watch<std::vector<BudgetLimitHistoryData>> watchBudgetLimitHistory(AppDatabase& db);

// The new goal's id; updated_at is the stamp.
qint64 addGoal(AppDatabase& db, TransactionContext& tx, const GoalsCompanion& row);
QFuture<qint64> addGoal(AppDatabase& db, GoalsCompanion row);
// The companion's present slots and the stamp; an unknown id changes nothing.
void updateGoal(AppDatabase& db, TransactionContext& tx, qint64 goalId, const GoalsCompanion& changes);
QFuture<void> updateGoal(AppDatabase& db, qint64 goalId, GoalsCompanion changes);
// deleted_at only.
void deleteGoal(AppDatabase& db, TransactionContext& tx, qint64 goalId);
QFuture<void> deleteGoal(AppDatabase& db, qint64 goalId);
[[nodiscard]] qint64 goalCount(AppDatabase& db, TransactionContext& tx, qint64 portfolioId);
[[nodiscard]] QFuture<qint64> goalCount(AppDatabase& db, qint64 portfolioId);
// The portfolio's live goals, newest (highest id) first.
[[nodiscard]] Watch<std::vector<Goal>> watchGoals(AppDatabase& db, qint64 portfolioId);

}  // namespace pv
