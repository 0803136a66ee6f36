// The dashboard's two progress cards: the goals card (the first three goals
// of the active portfolio with their progress, opening the goals page) and
// the budget goals card (a gauge and a row for each budgeted top-level
// category of the current budget period). Object names: "home-goals" (with
// "home-goals-trailing", "home-goals-body", "home-goals-empty",
// "home-goals-more" and a "home-goal-<id>" row per goal with "-name",
// "-percent" and "-bar"), "home-budget-goals" (with "home-budget-goals-title",
// "home-budget-gauge-<i>" and a "home-budget-<i>" row with "-name",
// "-amounts" and "-bar"). UI thread only.
#pragma once

#include <QFrame>

#include <functional>
#include <span>

#include "core/budget_figures.h"
#include "ui/home/goals/goal_progress.h"

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace pv {

class ProgressStrip;
class StateContainer;
struct FinanceColors;
struct MoneyStyle;

// Watches the goals itself (none while they load). `openGoals` runs for the
// add button and for a tap on the body.
[[nodiscard]] QWidget* goalsSummaryPanel(StateContainer& container, GoalAccountAmounts amounts,
                                         std::function<void()> openGoals, QWidget* parent = nullptr);

// Null when there is no row. `titleAction` runs for the title.
[[nodiscard]] QWidget* budgetGoalsPanel(StateContainer& container, std::span<const BudgetFigure> rows,
                                        const FinanceColors& colours, const MoneyStyle& style,
                                        std::function<void()> titleAction, QWidget* parent = nullptr);

// One budget row: the name, "used / budget" and the period suffix at its
// right when they fit beside it (their width + 8 + 96), else below it; the
// bar under them.
class BudgetGoalRow final : public QFrame {
 public:
  BudgetGoalRow(const QString& name, const BudgetFigure& row, const FinanceColors& colours, const MoneyStyle& style,
                const std::optional<QString>& suffix, const QString& semantics, QWidget* parent = nullptr);
  [[nodiscard]] bool amountsBeside() const noexcept { return beside_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place(bool beside);

  QLabel* name_;
  QLabel* amounts_;
  ProgressStrip* bar_;
  QGridLayout* grid_;
  bool beside_ = true;
  bool placed_ = false;
};

}  // namespace pv
