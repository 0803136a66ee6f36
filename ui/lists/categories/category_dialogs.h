// The categories page's dialogs: "Add category" asks for one name, and
// "Edit category" edits a category's name, budget, monthly amounts, code
// and notes. Both only gather what was typed; the page writes it. UI thread
// only.
#pragma once

#include <QDialog>

#include <optional>

#include "core/budget_period.h"
#include "core/decimal.h"
#include "database/tables/categories_table.h"
#include "ledger/categories/category_actions.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pv {

class StateContainer;

class CategoryAddDialog final : public QDialog {
 public:
  CategoryAddDialog(const QString& prefix, QWidget* parent = nullptr);
  // The field's text once "Add" or Enter closed the dialog.
  [[nodiscard]] const std::optional<QString>& result() const noexcept { return result_; }

  void setVisible(bool visible) override;

 private:
  QLineEdit* field_;
  std::optional<QString> result_;
};

// The "Resets" choices: the six standard periods and the current one, by
// stored code.
[[nodiscard]] std::vector<BudgetPeriod> budgetPeriodChoices(BudgetPeriod current);

class CategoryEditDialog final : public QDialog {
 public:
  // `state` outlives the dialog.
  CategoryEditDialog(StateContainer& state, Category category, QWidget* parent = nullptr);

  [[nodiscard]] const Category& category() const noexcept { return category_; }
  // Set once Save closed the dialog.
  [[nodiscard]] const std::optional<CategoryEdits>& edits() const noexcept { return edits_; }
  // As pressing Save: validates and closes when every field is valid.
  void save();

 private:
  StateContainer& state_;
  Category category_;
  bool expense_;
  int places_;
  std::optional<CategoryEdits> edits_;
  QLineEdit* name_;
  QLabel* nameError_;
  QPushButton* expenseButton_;
  QPushButton* incomeButton_;
  QLineEdit* budget_;
  QLabel* budgetError_;
  QComboBox* period_;
  QLineEdit* code_;
  QPlainTextEdit* notes_;
};

}  // namespace pv
