#include "core/budget_figures.h"

#include "core/rational.h"

namespace pv {

Decimal BudgetFigure::used() const {
  if (budget.signum() > 0) return actual;
  if (budget.signum() < 0) return -actual;
  return actual.abs();
}

bool BudgetFigure::isOver() const { return budget.isNegative() && used() > budget.abs(); }

double BudgetFigure::fraction() const {
  if (budget.isZero()) return 0.0;
  return (used() / budget.abs()).toDouble();
}

const BudgetFigure* BudgetFigures::find(const QString& path) const {
  const auto found = index_.constFind(path);
  return found == index_.constEnd() ? nullptr : &figures_[*found];
}

BudgetFigures budgetFigures(std::span<const BudgetCategory> categories, const ActualFor& actualFor,
                            std::span<const BudgetMonthRecord> records, QDate today) {
  BudgetFigures result;
  const auto pathIndex = [&result](const QString& path) {
    const auto found = result.index_.constFind(path);
    if (found != result.index_.constEnd()) return *found;
    result.index_.insert(path, result.figures_.size());
    result.figures_.push_back(BudgetFigure{path, BudgetPeriod::oneMonth, {}, {}});
    return result.figures_.size() - 1;
  };

  // A category counts towards its own path and every ancestor path, which are
  // exactly the prefixes of its name that end before a ":".
  std::vector<std::vector<std::size_t>> covering(categories.size());
  QHash<QString, std::size_t> byName;  // the category that sets the path's period
  for (std::size_t i = 0; i < categories.size(); ++i) {
    const QString& name = categories[i].name;
    for (qsizetype at = name.indexOf(u':', 1); at >= 0; at = name.indexOf(u':', at + 1)) {
      covering[i].push_back(pathIndex(name.left(at)));
    }
    covering[i].push_back(pathIndex(name));
    const auto kept = byName.constFind(name);
    if (kept == byName.constEnd()) {
      byName.insert(name, i);
    } else if (categories[*kept].limit.isZero() && !categories[i].limit.isZero()) {
      byName.insert(name, i);
    }
  }

  // Paths share a window when their periods give the same days; each window
  // is computed once.
  std::vector<DateRange> windows;
  std::vector<std::size_t> windowOfPath(result.figures_.size());
  for (std::size_t p = 0; p < result.figures_.size(); ++p) {
    BudgetFigure& figure = result.figures_[p];
    const auto kept = byName.constFind(figure.name);
    if (kept != byName.constEnd() && !categories[*kept].limit.isZero()) {
      figure.period = categories[*kept].period;
    }
    const DateRange window = currentWindow(figure.period, today);
    std::size_t w = 0;
    while (w < windows.size() && !(windows[w] == window)) ++w;
    if (w == windows.size()) windows.push_back(window);
    windowOfPath[p] = w;
  }

  for (std::size_t w = 0; w < windows.size(); ++w) {
    const std::vector<CategoryBudget> budgets = categoryBudgets(categories, windows[w], records);
    const ActualAmounts actuals = actualFor ? actualFor(windows[w]) : ActualAmounts();
    for (std::size_t i = 0; i < categories.size(); ++i) {
      const Decimal budget = budgets[i].ownBudget + budgets[i].monthBudget;
      const auto actual = actuals.constFind(categories[i].id);
      for (const std::size_t p : covering[i]) {
        if (windowOfPath[p] != w) continue;
        result.figures_[p].budget += budget;
        if (actual != actuals.constEnd()) result.figures_[p].actual += *actual;
      }
    }
  }
  return result;
}

}  // namespace pv
