// The "Monthly amounts" part of the category dialog: the category's amounts
// for single months, newest first, each with Edit and Remove, an Undo for
// the last removal and "Add a month…". Every change is written at once,
// whatever the category dialog does afterwards; the section reads its rows
// when first shown and after each of its own writes, and does not follow
// changes made elsewhere. A write that ends after the section is gone
// touches nothing on screen. UI thread only.
#pragma once

#include <QFuture>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "database/tables/budget_limit_history_table.h"
#include "ledger/categories/monthly_amounts.h"

class QLabel;
class QVBoxLayout;

namespace pv {

class MonthlyAmountDialog;
class StateContainer;

class MonthlyAmountsSection final : public QWidget {
 public:
  // `isExpense` tells whether the category dialog has "Expense" chosen now.
  // `state` outlives the section.
  MonthlyAmountsSection(StateContainer& state, qint64 categoryId, std::function<bool()> isExpense,
                        QWidget* parent = nullptr);

  // Absent until the first read has come back.
  [[nodiscard]] const std::optional<std::vector<BudgetLimitHistoryData>>& rows() const noexcept { return rows_; }
  [[nodiscard]] const std::optional<BudgetLimitHistoryData>& removedRow() const noexcept { return removed_; }
  // The month dialog while it is open, else null.
  [[nodiscard]] MonthlyAmountDialog* openDialog() const noexcept { return dialog_; }

  void reload();
  // Opens the month dialog on the row, or to add a month; it is window-modal
  // and the section acts on its result when it closes.
  void edit(const std::optional<BudgetLimitHistoryData>& row);
  void add() { edit(std::nullopt); }
  void remove(const BudgetLimitHistoryData& row);
  void undo();

 private:
  void showRows();
  void dialogClosed(MonthlyAmountDialog& dialog);
  // Takes the write's offer to put back a removed row, then reads again.
  void written(QFuture<MonthlyAmountWritten> write);

  StateContainer& state_;
  qint64 categoryId_;
  std::function<bool()> isExpense_;
  std::optional<std::vector<BudgetLimitHistoryData>> rows_;
  std::optional<BudgetLimitHistoryData> removed_;
  MonthlyAmountDialog* dialog_ = nullptr;
  QVBoxLayout* list_;
  QWidget* removedLine_;
};

}  // namespace pv
