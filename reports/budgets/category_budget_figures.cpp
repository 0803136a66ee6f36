#include "reports/budgets/category_budget_figures.h"

#include <algorithm>

#include "core/budget_engine.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/conversion/base_converter.h"
#include "reports/filtering/transaction_filter.h"
#include "reports/filtering/transaction_rows.h"
#include "reports/totals/allocation.h"

namespace pv {

BudgetFigures budgetFiguresWith(std::span<const Category> categories,
                                std::span<const BudgetLimitHistoryData> monthAmounts, QDate today,
                                const ActualFor& actualFor) {
  std::vector<BudgetCategory> budgeted;
  budgeted.reserve(categories.size());
  for (const Category& category : categories) {
    const std::optional<int> code =
        category.budgetPeriod ? std::optional<int>(static_cast<int>(*category.budgetPeriod)) : std::nullopt;
    budgeted.push_back({category.id, category.name, category.budgetLimit, budgetPeriodOf(code)});
  }
  std::vector<BudgetMonthRecord> records;
  records.reserve(monthAmounts.size());
  for (const BudgetLimitHistoryData& row : monthAmounts) records.push_back({row.categoryId, row.month, row.limit});
  return budgetFigures(budgeted, actualFor, records, today);
}

void addWindowActuals(TransactionRows transactions, const DateRange& window, const SplitGroups& splitLines,
                      BaseConverter& converter, ActualAmounts& actuals) {
  std::vector<const LedgerTransaction*> kept;
  for (const LedgerTransaction& t : transactions) {
    // The stored day as read (its UTC date), never moved through this
    // computer's zone.
    if (window.contains(t.date)) kept.push_back(&t);
  }
  if (kept.empty()) return;
  forEachAlloc(TransactionRows(std::span<const LedgerTransaction* const>(kept)), splitLines, converter, nullptr,
               [&actuals](const Alloc& alloc) {
                 if (alloc.categoryId) actuals[*alloc.categoryId] += alloc.isIncome ? alloc.amount : -alloc.amount;
               });
}

BudgetFigures budgetFiguresFor(const std::set<qint64>& accountIds, std::span<const Category> categories,
                               BaseConverter& converter, std::span<const BudgetLimitHistoryData> monthAmounts,
                               QDate today, std::span<const LedgerSplit> splitLines,
                               RowsView<LedgerTransaction> transactions) {
  // The transactions of the accounts, once; each window then picks by date.
  std::vector<const LedgerTransaction*> ofAccounts;
  for (const LedgerTransaction& t : transactions) {
    if (accountIds.contains(t.accountId)) ofAccounts.push_back(&t);
  }
  const SplitGroups lines = groupSplits(splitLines);
  return budgetFiguresWith(categories, monthAmounts, today, [&](const DateRange& window) {
    ActualAmounts actuals;
    addWindowActuals(TransactionRows(std::span<const LedgerTransaction* const>(ofAccounts)), window, lines, converter,
                     actuals);
    return actuals;
  });
}

std::vector<BudgetFigure> homeBudgetRows(const BudgetFigures& figures, int limit) {
  std::vector<BudgetFigure> rows;
  for (const BudgetFigure& figure : figures.inOrder()) {
    // "A" is top-level and "A:B" is not; a path with an empty first level
    // (":A", ":A:B") counts as top-level too, as topLevelName reads it.
    const bool topLevel = figure.name.startsWith(u':') || !figure.name.contains(u':');
    if (topLevel && !figure.budget.isZero()) rows.push_back(figure);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const BudgetFigure& a, const BudgetFigure& b) {
    const int lowered = QString::compare(a.name.toLower(), b.name.toLower(), Qt::CaseSensitive);
    if (lowered != 0) return lowered < 0;
    return a.name < b.name;
  });
  if (limit < 0) limit = 0;
  if (rows.size() > static_cast<std::size_t>(limit)) rows.resize(static_cast<std::size_t>(limit));
  return rows;
}

}  // namespace pv
