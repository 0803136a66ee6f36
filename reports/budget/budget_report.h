// What was earned or spent per category over the report's period against
// what was budgeted for it: the budgets in the report's scope, the rows
// pairing actual amounts with budgets by name, and their totals. Exact
// decimals in the base currency; pure, any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/budget_engine.h"
#include "core/decimal.h"

namespace pv {

struct CategoryTotal;
struct ReportFilterCriteria;

struct BudgetReportRow {
  QString name;                     // full or top-level, or unassignedName()
  Decimal actual;                   // income minus expense; zero without any
  std::optional<Decimal> budgeted;  // none without a budget, or with no own limit and no month amounts
  Decimal difference;               // actual minus budgeted (none counting zero)
  std::optional<Decimal> percent;   // 100 × actual ÷ budgeted; none while budgeted is none or zero

  friend bool operator==(const BudgetReportRow&, const BudgetReportRow&) = default;
};

struct BudgetReportData {
  std::vector<BudgetReportRow> shownRows;  // all rows, or with hideZeroRows those with an actual amount
  std::vector<BudgetReportRow> rows;
  Decimal totalActual;
  Decimal totalBudgeted;
  Decimal totalDifference;
  std::optional<Decimal> totalPercent;  // none while the total budgeted is zero
};

// The budgets, in order, whose category passes the criteria's category
// filter (when on) and lies in `allowedCategoryIds` (when given); a budget
// without a category id passes neither.
[[nodiscard]] std::vector<CategoryBudget> budgetsInScope(std::span<const CategoryBudget> budgets,
                                                         const ReportFilterCriteria& criteria,
                                                         const std::set<qint64>* allowedCategoryIds = nullptr);

// Negative when `a` sorts first, zero when equal: unassignedName() after
// every other name, others ignoring case first and exactly second.
[[nodiscard]] int compareBudgetNames(const QString& a, const QString& b);

// `totals` are the period's category totals; `rollUp` folds names and
// budgets into their top-level category. Rows sorted by compareBudgetNames.
[[nodiscard]] BudgetReportData budgetReport(std::span<const CategoryTotal> totals,
                                            std::span<const CategoryBudget> budgets, bool rollUp, bool hideZeroRows);

}  // namespace pv
