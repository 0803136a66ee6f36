// The "Monthly amounts" of a category without the section's widgets: its
// amounts for single months, and setting, removing and putting back one,
// each in one transaction. A write answers with the row it removed, which
// the section offers to put back. The futures finish on the database
// worker; a failure fails the future, with nothing written.
#pragma once

#include <QDate>
#include <QFuture>
#include <QtGlobal>

#include <optional>
#include <vector>

#include "core/decimal.h"
#include "database/tables/budget_limit_history_table.h"

namespace pv {

class AppDatabase;

struct MonthlyAmountWritten {
  std::optional<BudgetLimitHistoryData> removed{};
};

class MonthlyAmounts {
 public:
  MonthlyAmounts(AppDatabase& db, qint64 categoryId) : db_(db), categoryId_(categoryId) {}

  // The live month rows, latest month first.
  [[nodiscard]] QFuture<std::vector<BudgetLimitHistoryData>> rows() const;
  // Records the amount for the month of `day`, replacing the month's row; a
  // zero amount removes that row, and `removed` is the one of `shown` (the
  // rows on screen) for the month. None after an add or a replace.
  [[nodiscard]] QFuture<MonthlyAmountWritten> set(const std::vector<BudgetLimitHistoryData>& shown, QDate day,
                                                  const Decimal& amount) const;
  // Removes the row; `removed` is it.
  [[nodiscard]] QFuture<MonthlyAmountWritten> remove(const BudgetLimitHistoryData& row) const;
  // A removed row's amount recorded again for its category and month.
  [[nodiscard]] QFuture<void> putBack(const BudgetLimitHistoryData& row) const;

 private:
  AppDatabase& db_;
  qint64 categoryId_;
};

}  // namespace pv
