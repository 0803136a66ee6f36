#include "database/access/money/budgets_and_goals.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/decimal.h"
#include "core/error.h"
#include "database/access/rows_watch.h"
#include "database/access/stamped_rows.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/natural_key_inserts.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/goals_table.h"

namespace pv {
namespace {

QDate firstOfMonth(QDate day) { return QDate(day.year(), day.month(), 1); }

// Every row of the category, live and deleted, whose month has the year and
// month of `month`, by id.
std::vector<BudgetLimitHistoryData> rowsOfMonth(AppDatabase& db, TransactionContext& tx, qint64 categoryId,
                                                QDate month) {
  Statement select =
      tx.connection().prepare(R"(SELECT * FROM "budget_limit_history" WHERE "category_id" = ? ORDER BY "id")");
  select.bind(1, categoryId);
  std::vector<BudgetLimitHistoryData> rows;
  while (select.step()) {
    BudgetLimitHistoryData row = db.budgetLimitHistory().map(select.row());
    if (row.month.year() == month.year() && row.month.month() == month.month()) rows.push_back(std::move(row));
  }
  return rows;
}

// The first live row; else the one deleted last, the higher id on a tie.
const BudgetLimitHistoryData* rowToWriteOn(const std::vector<BudgetLimitHistoryData>& rows) {
  const BudgetLimitHistoryData* deleted = nullptr;
  for (const BudgetLimitHistoryData& row : rows) {
    if (!row.deletedAt.has_value()) return &row;
    if (deleted == nullptr || *row.deletedAt >= *deleted->deletedAt) deleted = &row;
  }
  return deleted;
}

void deleteBudgetMonthRows(AppDatabase& db, TransactionContext& tx, const std::vector<qint64>& ids) {
  softDeleteLiveRowsStamped(db, tx, db.budgetLimitHistory(), ids);
}

std::vector<qint64> liveIdsBut(const std::vector<BudgetLimitHistoryData>& rows, std::optional<qint64> kept) {
  std::vector<qint64> ids;
  for (const BudgetLimitHistoryData& row : rows) {
    if (!row.deletedAt.has_value() && row.id != kept) ids.push_back(row.id);
  }
  return ids;
}

}  // namespace

QString toString(BudgetMonthRecordChange change) {
  static constexpr const char* kNames[] = {"none", "added", "replaced", "removed"};
  return QStringLiteral("BudgetMonthRecordChange.") + QLatin1String(kNames[static_cast<int>(change)]);
}

std::vector<BudgetLimitHistoryData> budgetMonthRecordsOf(AppDatabase& db, TransactionContext& tx, qint64 categoryId) {
  Statement select = tx.connection().prepare(
      R"(SELECT * FROM "budget_limit_history" WHERE "category_id" = ? AND "deleted_at" IS NULL ORDER BY "id" DESC)");
  select.bind(1, categoryId);
  std::vector<BudgetLimitHistoryData> rows;
  while (select.step()) rows.push_back(db.budgetLimitHistory().map(select.row()));
  // By the month as read, not as stored: older rows may hold another hour.
  std::ranges::stable_sort(rows, [](const BudgetLimitHistoryData& a, const BudgetLimitHistoryData& b) {
    return a.month > b.month;
  });
  return rows;
}

QFuture<std::vector<BudgetLimitHistoryData>> budgetMonthRecordsOf(AppDatabase& db, qint64 categoryId) {
  return db.transaction<std::vector<BudgetLimitHistoryData>>(
      [&db, categoryId](TransactionContext& tx) { return budgetMonthRecordsOf(db, tx, categoryId); });
}

BudgetMonthRecordChange setBudgetMonthRecord(AppDatabase& db, TransactionContext& tx, qint64 categoryId, QDate day,
                                             const Decimal& limit) {
  return tx.transaction([&](TransactionContext& inner) {
    const QDate month = firstOfMonth(day);
    const std::vector<BudgetLimitHistoryData> rows = rowsOfMonth(db, inner, categoryId, month);
    const bool hadLive = std::ranges::any_of(rows, [](const auto& row) { return !row.deletedAt.has_value(); });
    if (limit.isZero()) {
      if (!hadLive) return BudgetMonthRecordChange::none;
      deleteBudgetMonthRows(db, inner, liveIdsBut(rows, std::nullopt));
      return BudgetMonthRecordChange::removed;
    }
    const BudgetLimitHistoryTable& table = db.budgetLimitHistory();
    const BudgetLimitHistoryData* target = rowToWriteOn(rows);
    if (target == nullptr) {
      BudgetLimitHistoryCompanion row = BudgetLimitHistoryCompanion::insert(categoryId, month, limit);
      writeKeyedRow(db, inner, table, std::nullopt, std::move(row),
                    [&] { return budgetMonthUidForInsert(db, inner, categoryId, month); });
      return BudgetMonthRecordChange::added;
    }
    const qint64 kept = target->id;
    writeKeyedRow(db, inner, table, kept, BudgetLimitHistoryCompanion{.month = month, .limit = limit},
                  [] { return std::optional<QString>(); });
    deleteBudgetMonthRows(db, inner, liveIdsBut(rows, kept));
    return hadLive ? BudgetMonthRecordChange::replaced : BudgetMonthRecordChange::added;
  });
}

QFuture<BudgetMonthRecordChange> setBudgetMonthRecord(AppDatabase& db, qint64 categoryId, QDate day, Decimal limit) {
  return db.transaction<BudgetMonthRecordChange>(
      [&db, categoryId, day, limit = std::move(limit)](TransactionContext& tx) {
        return setBudgetMonthRecord(db, tx, categoryId, day, limit);
      });
}

void removeBudgetMonthRecord(AppDatabase& db, TransactionContext& tx, qint64 rowId) {
  deleteBudgetMonthRows(db, tx, {rowId});
}

QFuture<void> removeBudgetMonthRecord(AppDatabase& db, qint64 rowId) {
  return db.transaction<void>([&db, rowId](TransactionContext& tx) { removeBudgetMonthRecord(db, tx, rowId); });
}

void upsertBudgetLimitHistory(AppDatabase& db, TransactionContext& tx, const BudgetLimitHistoryCompanion& row) {
  if (!row.categoryId.present()) throw ArgumentError("categoryId", "is required");
  if (!row.month.present()) throw ArgumentError("month", "is required");
  tx.transaction([&](TransactionContext& inner) {
    const qint64 categoryId = row.categoryId.value();
    const QDate month = row.month.value();
    const std::vector<BudgetLimitHistoryData> rows = rowsOfMonth(db, inner, categoryId, month);
    const BudgetLimitHistoryData* target = rowToWriteOn(rows);
    writeKeyedRow(db, inner, db.budgetLimitHistory(),
                  target == nullptr ? std::nullopt : std::optional<qint64>(target->id), row,
                  [&] { return budgetMonthUidForInsert(db, inner, categoryId, month); });
  });
}

QFuture<void> upsertBudgetLimitHistory(AppDatabase& db, BudgetLimitHistoryCompanion row) {
  return db.transaction<void>(
      [&db, row = std::move(row)](TransactionContext& tx) { upsertBudgetLimitHistory(db, tx, row); });
}

Watch<std::vector<BudgetLimitHistoryData>> watchBudgetLimitHistory(AppDatabase& db) {
  return rowsWatch<BudgetLimitHistoryData>(
      db, {QStringLiteral("budget_limit_history")},
      QStringLiteral(R"(SELECT * FROM "budget_limit_history" WHERE "deleted_at" IS NULL)"), {},
      [](AppDatabase& d) -> const BudgetLimitHistoryTable& { return d.budgetLimitHistory(); });
}

qint64 addGoal(AppDatabase& db, TransactionContext& tx, const GoalsCompanion& row) {
  return insertStamped(db, tx, db.goals(), row);
}

QFuture<qint64> addGoal(AppDatabase& db, GoalsCompanion row) {
  return db.transaction<qint64>([&db, row = std::move(row)](TransactionContext& tx) { return addGoal(db, tx, row); });
}

void updateGoal(AppDatabase& db, TransactionContext& tx, qint64 goalId, const GoalsCompanion& changes) {
  updateRowWithStamp(db, tx, db.goals(), goalId, changes);
}

QFuture<void> updateGoal(AppDatabase& db, qint64 goalId, GoalsCompanion changes) {
  return db.transaction<void>([&db, goalId, changes = std::move(changes)](TransactionContext& tx) {
    updateGoal(db, tx, goalId, changes);
  });
}

void deleteGoal(AppDatabase& db, TransactionContext& tx, qint64 goalId) {
  softDeleteRowStamped(db, tx, db.goals(), goalId);
}

QFuture<void> deleteGoal(AppDatabase& db, qint64 goalId) {
  return db.transaction<void>([&db, goalId](TransactionContext& tx) { deleteGoal(db, tx, goalId); });
}

qint64 goalCount(AppDatabase& /*db*/, TransactionContext& tx, qint64 portfolioId) {
  Statement count = tx.connection().prepare(
      R"(SELECT count(*) FROM "goals" WHERE "portfolio_id" = ? AND "deleted_at" IS NULL)");
  count.bind(1, portfolioId);
  (void)count.step();
  return count.row().integer(0);
}

QFuture<qint64> goalCount(AppDatabase& db, qint64 portfolioId) {
  return db.transaction<qint64>([&db, portfolioId](TransactionContext& tx) { return goalCount(db, tx, portfolioId); });
}

Watch<std::vector<Goal>> watchGoals(AppDatabase& db, qint64 portfolioId) {
  return rowsWatch<Goal>(
      db, {QStringLiteral("goals")},
      QStringLiteral(R"(SELECT * FROM "goals" WHERE "portfolio_id" = ? AND "deleted_at" IS NULL ORDER BY "id" DESC)"),
      {portfolioId}, [](AppDatabase& d) -> const GoalsTable& { return d.goals(); });
}

}  // namespace pv
