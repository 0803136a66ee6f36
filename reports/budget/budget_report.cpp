#include "reports/budget/budget_report.h"

#include <algorithm>
#include <map>
#include <utility>

#include "reports/criteria/report_filter_criteria.h"
#include "reports/grid/subtotals.h"
#include "reports/totals/category_totals.h"

namespace pv {
namespace {

// Entries by name in the order first met.
template <class Value>
class FirstMet {
 public:
  Value& at(const QString& name) {
    const auto [found, added] = index_.try_emplace(name, entries_.size());
    if (added) entries_.emplace_back(name, Value{});
    return entries_[found->second].second;
  }
  [[nodiscard]] const Value* find(const QString& name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }
  [[nodiscard]] const std::vector<std::pair<QString, Value>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<QString, Value>> entries_;
  std::map<QString, std::size_t> index_;
};

}  // namespace

std::vector<CategoryBudget> budgetsInScope(std::span<const CategoryBudget> budgets,
                                           const ReportFilterCriteria& criteria,
                                           const std::set<qint64>* allowedCategoryIds) {
  std::vector<CategoryBudget> kept;
  for (const CategoryBudget& budget : budgets) {
    if (criteria.useCategoriesFilter && !(budget.categoryId && criteria.categoryIds.contains(*budget.categoryId))) {
      continue;
    }
    if (allowedCategoryIds != nullptr && !(budget.categoryId && allowedCategoryIds->contains(*budget.categoryId))) {
      continue;
    }
    kept.push_back(budget);
  }
  return kept;
}

int compareBudgetNames(const QString& a, const QString& b) {
  const QString unassigned = unassignedName();
  const bool lastA = a == unassigned;
  const bool lastB = b == unassigned;
  if (lastA || lastB) return lastA == lastB ? 0 : lastA ? 1 : -1;
  return compareNames(a, b);
}

BudgetReportData budgetReport(std::span<const CategoryTotal> totals, std::span<const CategoryBudget> budgets,
                              bool rollUp, bool hideZeroRows) {
  const std::vector<CategoryTotal> rolled = rollUp ? rolledUp(totals) : std::vector<CategoryTotal>{};
  const std::span<const CategoryTotal> named = rollUp ? std::span<const CategoryTotal>(rolled) : totals;

  FirstMet<Decimal> actuals;
  for (const CategoryTotal& total : named) actuals.at(total.name) += total.net();

  FirstMet<std::optional<CategoryBudget>> budgetsByName;
  const std::vector<CategoryBudget> merged =
      rollUp ? rolledUpBudgets(budgets) : std::vector<CategoryBudget>(budgets.begin(), budgets.end());
  for (const CategoryBudget& budget : merged) {
    std::optional<CategoryBudget>& entry = budgetsByName.at(budget.name);
    if (!entry) {
      entry = budget;  // the first of its name keeps its category id
      continue;
    }
    entry->ownBudget += budget.ownBudget;
    entry->monthBudget += budget.monthBudget;
    entry->hasOwnLimit = entry->hasOwnLimit || budget.hasOwnLimit;
    entry->hasMonthRecords = entry->hasMonthRecords || budget.hasMonthRecords;
  }

  std::vector<QString> names;
  for (const auto& [name, actual] : actuals.entries()) names.push_back(name);
  for (const auto& [name, budget] : budgetsByName.entries()) {
    if (actuals.find(name) == nullptr) names.push_back(name);
  }

  BudgetReportData data;
  for (const QString& name : names) {
    const Decimal* actual = actuals.find(name);
    const std::optional<CategoryBudget>* found = budgetsByName.find(name);
    const CategoryBudget* budget = found != nullptr ? &**found : nullptr;
    const Decimal sum = budget != nullptr ? budget->ownBudget + budget->monthBudget : Decimal();
    if (sum.isZero() && actual == nullptr) continue;
    BudgetReportRow row;
    row.name = name;
    row.actual = actual != nullptr ? *actual : Decimal();
    if (budget != nullptr && (budget->hasOwnLimit || !budget->monthBudget.isZero())) row.budgeted = sum;
    row.difference = row.actual - row.budgeted.value_or(Decimal());
    if (row.budgeted) row.percent = budgetShare(row.actual, *row.budgeted);
    data.rows.push_back(std::move(row));
  }
  std::stable_sort(data.rows.begin(), data.rows.end(), [](const BudgetReportRow& a, const BudgetReportRow& b) {
    return compareBudgetNames(a.name, b.name) < 0;
  });
  for (const BudgetReportRow& row : data.rows) {
    data.totalActual += row.actual;
    data.totalBudgeted += row.budgeted.value_or(Decimal());
    data.totalDifference += row.difference;
    if (!hideZeroRows || !row.actual.isZero()) data.shownRows.push_back(row);
  }
  data.totalPercent = budgetShare(data.totalActual, data.totalBudgeted);
  return data;
}

}  // namespace pv
