#include "ledger/categories/monthly_amounts.h"

#include "database/access/money/budgets_and_goals.h"
#include "database/database.h"

namespace pv {

QFuture<std::vector<BudgetLimitHistoryData>> MonthlyAmounts::rows() const {
  return budgetMonthRecordsOf(db_, categoryId_);
}

QFuture<MonthlyAmountWritten> MonthlyAmounts::set(const std::vector<BudgetLimitHistoryData>& shown, QDate day,
                                                  const Decimal& amount) const {
  std::optional<BudgetLimitHistoryData> sameMonth;
  for (const BudgetLimitHistoryData& row : shown) {
    if (row.month.year() == day.year() && row.month.month() == day.month()) {
      sameMonth = row;
      break;
    }
  }
  AppDatabase* const db = &db_;
  return db_.transaction<MonthlyAmountWritten>(
      [db, categoryId = categoryId_, day, amount, sameMonth](TransactionContext& tx) {
        const BudgetMonthRecordChange change = setBudgetMonthRecord(*db, tx, categoryId, day, amount);
        return MonthlyAmountWritten{change == BudgetMonthRecordChange::removed ? sameMonth : std::nullopt};
      });
}

QFuture<MonthlyAmountWritten> MonthlyAmounts::remove(const BudgetLimitHistoryData& row) const {
  AppDatabase* const db = &db_;
  return db_.transaction<MonthlyAmountWritten>([db, row](TransactionContext& tx) {
    removeBudgetMonthRecord(*db, tx, row.id);
    return MonthlyAmountWritten{row};
  });
}

QFuture<void> MonthlyAmounts::putBack(const BudgetLimitHistoryData& row) const {
  return QFuture<void>(setBudgetMonthRecord(db_, row.categoryId, row.month, row.limit));
}

}  // namespace pv
