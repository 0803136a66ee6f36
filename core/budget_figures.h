// The budget and actual amount of the current budget window for every
// category path, each parent covering its whole subtree. Pure; safe on any
// thread as long as `actualFor` is.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <span>
#include <vector>

#include "core/budget_engine.h"
#include "core/budget_period.h"
#include "core/decimal.h"
#include "core/period.h"

namespace pv {

// Budgets of expense categories are negative, of income categories positive.
struct BudgetFigure {
  QString name;  // a category path ("Auto" or "Auto:Fuel")
  BudgetPeriod period = BudgetPeriod::oneMonth;
  Decimal budget;
  Decimal actual;

  // The amount spent (or earned) against the budget, in the budget's sign.
  [[nodiscard]] Decimal used() const;
  // Only an expense budget can be over.
  [[nodiscard]] bool isOver() const;
  // used ÷ |budget|; 0 without a budget. May exceed 1 or be negative.
  [[nodiscard]] double fraction() const;

  friend bool operator==(const BudgetFigure&, const BudgetFigure&) = default;
};

// Actual amounts by category id in a range; categories without activity may
// be missing.
using ActualAmounts = QHash<qint64, Decimal>;
using ActualFor = std::function<ActualAmounts(const DateRange&)>;

// The figures in order of the first appearance of their paths.
class BudgetFigures {
 public:
  [[nodiscard]] const std::vector<BudgetFigure>& inOrder() const { return figures_; }
  // Null when no category name holds the path; valid while this object lives.
  [[nodiscard]] const BudgetFigure* find(const QString& path) const;
  [[nodiscard]] std::size_t size() const { return figures_.size(); }

  // The index follows from the figures.
  friend bool operator==(const BudgetFigures& a, const BudgetFigures& b) { return a.figures_ == b.figures_; }

 private:
  friend BudgetFigures budgetFigures(std::span<const BudgetCategory>, const ActualFor&,
                                     std::span<const BudgetMonthRecord>, QDate);
  std::vector<BudgetFigure> figures_;
  QHash<QString, std::size_t> index_;
};

// One figure per path in the category names (A:B:C gives A, A:B and A:B:C).
// A path's window is that of the period of the category by that name when it
// has a non-zero limit, else the month; its budget and actual sum the
// category and all its descendants in that window. `actualFor` is called
// once per distinct window.
[[nodiscard]] BudgetFigures budgetFigures(std::span<const BudgetCategory> categories,
                                          const ActualFor& actualFor,
                                          std::span<const BudgetMonthRecord> records, QDate today);

}  // namespace pv
