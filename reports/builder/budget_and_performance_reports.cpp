#include "reports/builder/budget_and_performance_reports.h"

#include "reports/budget/budget_report.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/builder/report_forms.h"
#include "reports/builder/subtotal_grid.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/months/category_by_month.h"
#include "reports/performance/performance_report.h"
#include "reports/totals/category_totals.h"

namespace pv {
namespace {

QString optionalPercent(const std::optional<Decimal>& percent, const ReportMoneyStyle& base) {
  return percent ? percentText(*percent, base) : QString();
}

// Every figure of a performance line from the purchase value to the gain.
QStringList performanceAmounts(const InvestmentPerformance& p, const ReportMoneyStyle& style) {
  QStringList cells;
  for (const Decimal& value : {p.bought, p.fees, p.sold, p.sellFees, p.dividends, p.shortTermGains, p.longTermGains,
                               p.cost(), p.income(), p.gain()}) {
    cells.push_back(performanceText(value, style));
  }
  return cells;
}

}  // namespace

ReportData budgetKindReport(ReportKind kind, std::span<const CategoryBudget> budgets, const ReportStyle& style,
                            const FilteredReportView& view) {
  BaseConverter converter = view.converter();
  const std::vector<CategoryTotal> totals = categoryTotalsGrouped(
      view.transactions(), view.splitLineGroups(), view.categoryNames(), converter, view.transferSides());
  const bool hideZero = view.criteria().hideZeroRows;
  const BudgetReportData report = budgetReport(totals, budgets, kind == ReportKind::budgetCategory, hideZero);
  const ReportMoneyStyle& base = style.baseStyle;

  ReportData data;
  data.title = kind == ReportKind::budgetCategory ? QStringLiteral("Budget by category")
                                                  : QStringLiteral("Budget by subcategory");
  data.drillDown = true;
  ReportGrid& grid = data.grid;
  grid.headers = {QStringLiteral("Category"), QStringLiteral("Actual"), QStringLiteral("Budgeted"),
                  QStringLiteral("Difference"), QStringLiteral("Budget, %")};
  grid.numeric = {false, true, true, true, true};
  const auto rowCells = [&base](const BudgetReportRow& row) {
    return QStringList{row.name, money(base, row.actual), row.budgeted ? money(base, *row.budgeted) : QString(),
                       money(base, row.difference), optionalPercent(row.percent, base)};
  };
  if (ReportSubtotalsChoice::subtotalsOn(view.criteria(), kind)) {
    const auto lines = withSubtotals(
        std::span<const BudgetReportRow>(report.rows), [](const BudgetReportRow& row) { return rolledName(row.name); },
        [](const QString& a, const auto&, const QString& b, const auto&) { return compareBudgetNames(a, b); },
        [](const BudgetReportRow& a, const BudgetReportRow& b) { return compareBudgetNames(a.name, b.name); },
        [hideZero](const BudgetReportRow& row) { return !hideZero || !row.actual.isZero(); });
    appendSubtotalLines(grid, std::span<const SubtotalLine<BudgetReportRow>>(lines), rowCells,
                        [&base](std::span<const BudgetReportRow> group) {
                          Decimal actual;
                          Decimal budgeted;
                          for (const BudgetReportRow& row : group) {
                            actual += row.actual;
                            budgeted += row.budgeted.value_or(Decimal());
                          }
                          return QStringList{QStringLiteral("Subtotal"), money(base, actual), money(base, budgeted),
                                             money(base, actual - budgeted), QString()};
                        });
  } else {
    for (const BudgetReportRow& row : report.shownRows) grid.rows.push_back(rowCells(row));
  }
  grid.totals = QStringList{QStringLiteral("Total"), money(base, report.totalActual), money(base, report.totalBudgeted),
                            money(base, report.totalDifference), optionalPercent(report.totalPercent, base)};
  data.fallbackCodes = fallbackCodes(converter.fallbackCurrencies(), style.currencyCodes);
  return data;
}

ReportData performanceKindReport(const PerformanceReport* performance, const ReportStyle& style) {
  const PerformanceReport none;
  const PerformanceReport& report = performance != nullptr ? *performance : none;

  ReportData data;
  data.title = QStringLiteral("Performance by investments");
  ReportGrid& grid = data.grid;
  grid.headers = {QStringLiteral("Investment"),      QStringLiteral("Symbol"),
                  QStringLiteral("Current price"),   QStringLiteral("Count"),
                  QStringLiteral("Purchase value"),  QStringLiteral("Purchase Commissions"),
                  QStringLiteral("Sale value"),      QStringLiteral("Sale Commissions"),
                  QStringLiteral("Dividends"),       QStringLiteral("S-Term Cap Gain"),
                  QStringLiteral("L-Term Cap Gain"), QStringLiteral("Cost"),
                  QStringLiteral("Income"),          QStringLiteral("Gain"),
                  QStringLiteral("Gain, %")};
  grid.numeric.assign(15, true);
  grid.numeric[0] = false;
  grid.numeric[1] = false;
  grid.rows.reserve(report.rows.size());
  for (const PerformanceRow& row : report.rows) {
    const ReportMoneyStyle& rowStyle = styleOfCurrency(style, row.currencyId);
    const std::optional<Decimal> percent = row.performance.gainPercent();
    grid.rows.push_back(QStringList{row.name, row.symbol, performanceText(row.price, rowStyle),
                                    performanceText(row.performance.shares, rowStyle)}
                        << performanceAmounts(row.performance, rowStyle)
                        << (percent ? performanceText(*percent, rowStyle) : QString()));
  }
  if (report.total) {
    const ReportMoneyStyle& totalStyle = styleOfCurrency(style, report.currencyId);
    grid.totals = QStringList{QStringLiteral("Total"), QString(), QString(), QString()}
                  << performanceAmounts(*report.total, totalStyle)
                  << performanceText(report.total->gainPercent().value_or(Decimal()), totalStyle);
  }
  data.fallbackCodes = fallbackCodes(report.fallbackCurrencyIds, style.currencyCodes);
  return data;
}

}  // namespace pv
