// Budget-versus-actual figures of the current budget window for every
// category path, in the base currency, and the few top-level figures the
// home dashboard shows. Pure; one computation per call, on one thread.
#pragma once

#include <QDate>
#include <QtGlobal>

#include <set>
#include <span>
#include <vector>

#include "core/budget_figures.h"
#include "database/values/shared_rows.h"

namespace pv {

class BaseConverter;
class SplitGroups;
class TransactionRows;
struct BudgetLimitHistoryData;
struct Category;
struct LedgerTransaction;
struct LedgerSplit;

// The budget engine over the categories and their month amounts, with the
// actual amounts of a window taken from the transactions of `accountIds`
// dated in it (their stored day) and their split lines, converted to the
// base currency; transfers count for no category.
[[nodiscard]] BudgetFigures budgetFiguresFor(const std::set<qint64>& accountIds, std::span<const Category> categories,
                                             BaseConverter& converter,
                                             std::span<const BudgetLimitHistoryData> monthAmounts, QDate today,
                                             std::span<const LedgerSplit> splitLines,
                                             RowsView<LedgerTransaction> transactions);

// The same figures with the actual amounts of each window from `actualFor`,
// for a caller that keeps them.
[[nodiscard]] BudgetFigures budgetFiguresWith(std::span<const Category> categories,
                                              std::span<const BudgetLimitHistoryData> monthAmounts, QDate today,
                                              const ActualFor& actualFor);

// Adds to `actuals` the net per category of those of `transactions` dated
// in the window (their stored day), with their lines among `splitLines`:
// what the transactions count towards a window's actual amounts.
void addWindowActuals(TransactionRows transactions, const DateRange& window, const SplitGroups& splitLines,
                      BaseConverter& converter, ActualAmounts& actuals);

// At most `limit` figures of top-level paths (a path whose first level is
// empty counts as top-level) that have a budget, by path ignoring case,
// then by path as it is.
[[nodiscard]] std::vector<BudgetFigure> homeBudgetRows(const BudgetFigures& figures, int limit = 6);

}  // namespace pv
