// The dialog that adds a goal or edits one: name, kind (fixed when editing),
// the linked account of the active portfolio, the target amount and an
// optional target date. Checked only on save, in a fixed order; a failed
// write keeps what was typed. Object names: "goal-dialog", "goal-name"
// (with "goal-name-error"), "goal-type", "goal-account", "goal-amount-label",
// "goal-amount" (with "goal-amount-error"), "goal-date", "goal-pick-date",
// "goal-clear-date", "goal-error", "goal-cancel" and "goal-save".
// UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "core/enums.h"
#include "database/tables/accounts_table.h"
#include "database/tables/goals_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace pv {

class AppDatabase;
class StateContainer;

class GoalFormDialog final : public QDialog {
 public:
  // Adds without `goal`, edits it with one. `container` outlives the dialog.
  GoalFormDialog(StateContainer& container, std::optional<Goal> goal, QWidget* parent = nullptr);

  // As the Add or Save button.
  void save();
  // As picking `day` in the date picker.
  void pick(const QDate& day);
  [[nodiscard]] const std::optional<QDateTime>& targetDate() const noexcept { return targetDate_; }
  [[nodiscard]] bool saving() const noexcept { return saving_; }
  // Escape and the window's close button, like Cancel, wait while saving.
  void reject() override;

 private:
  void setAccounts(const std::vector<Account>& accounts);
  void typeChosen();
  void showDate();
  void pickDate();
  void setSaving(bool saving);
  void showError(const QString& text);
  [[nodiscard]] bool validateFields();
  void failed(const std::exception_ptr& error);

  StateContainer& container_;
  std::optional<Goal> goal_;
  GoalType type_ = GoalType::savings;
  std::optional<qint64> linkedAccountId_;
  // The moment kept for the goal: its stored day (read as local midnight) or
  // the picked one.
  std::optional<QDateTime> targetDate_;
  bool saving_ = false;

  QLineEdit* name_;
  QLabel* nameError_;
  QComboBox* typeBox_;
  QComboBox* account_;
  QLabel* amountLabel_;
  QLineEdit* amount_;
  QLabel* amountError_;
  QLabel* date_;
  QToolButton* clearDate_;
  QLabel* error_;
  QPushButton* cancel_;
  QPushButton* save_;
};

// Open the dialog modal over `context` without blocking; each finishes
// when the dialog closes.
QFuture<void> showAddGoalDialog(StateContainer& container, QWidget* context);
QFuture<void> showEditGoalDialog(StateContainer& container, QWidget* context, const Goal& goal);

}  // namespace pv
