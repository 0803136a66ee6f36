// The small dialog that edits the amount a category carries for one month:
// month and year (fixed when editing a row), the amount in the base
// currency, and a note when the chosen month already has an amount. Gives
// the month and the signed amount on Save, nothing on Cancel. UI thread only.
#pragma once

#include <QDate>
#include <QDialog>

#include <optional>
#include <vector>

#include "core/decimal.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/values/accounts/account_money_style.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace pv {

class StateContainer;

struct MonthlyAmount {
  QDate month;  // the first day of the chosen month
  Decimal amount;
};

struct MonthlyAmountDialogParts {
  std::optional<BudgetLimitHistoryData> row{};        // none when adding
  std::vector<BudgetLimitHistoryData> rows{};         // the section's rows, for the replace note
  bool expense = false;                               // the amount is stored negated
  QDate today{};
};

class MonthlyAmountDialog final : public QDialog {
 public:
  // `state` gives the number marks and the base money style; it outlives
  // the dialog.
  MonthlyAmountDialog(StateContainer& state, MonthlyAmountDialogParts parts, QWidget* parent = nullptr);

  // Set once Save was accepted.
  [[nodiscard]] const std::optional<MonthlyAmount>& result() const noexcept { return result_; }
  // As pressing Save: validates, and closes with the result when valid.
  void save();

 private:
  [[nodiscard]] bool monthHasRecord() const;
  void followChoice();

  StateContainer& state_;
  MonthlyAmountDialogParts parts_;
  MoneyStyle style_;
  QComboBox* month_;
  QComboBox* year_;
  QLineEdit* amount_;
  QLabel* error_;
  QLabel* replaces_;
  std::optional<MonthlyAmount> result_;
};

}  // namespace pv
