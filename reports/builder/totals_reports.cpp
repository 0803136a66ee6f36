#include "reports/builder/totals_reports.h"

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/builder/report_forms.h"
#include "reports/builder/subtotal_grid.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/months/category_by_month.h"
#include "reports/totals/category_totals.h"

namespace pv {
namespace {

ReportGrid totalsGrid(const QString& firstHeader) {
  ReportGrid grid;
  grid.headers = {firstHeader, QStringLiteral("Income"), QStringLiteral("Expense"), QStringLiteral("Net")};
  grid.numeric = {false, true, true, true};
  return grid;
}

template <class Total>
bool shown(const Total& row, bool hideZero) {
  return !hideZero || !row.income.isZero() || !row.expense.isZero();
}

template <class Total>
QStringList cells(const ReportMoneyStyle& base, const QString& name, const Total& row) {
  return {name, money(base, row.income), money(base, row.expense), money(base, row.net())};
}

// The total row over every row, shown or hidden.
template <class Total>
QStringList totalCells(const ReportMoneyStyle& base, std::span<const Total> rows) {
  IncomeExpense sum;
  for (const Total& row : rows) {
    sum.income += row.income;
    sum.expense += row.expense;
  }
  return cells(base, QStringLiteral("Total"), sum);
}

template <class Total>
std::vector<ReportPieSlice> slicesOf(std::span<const Total> rows, bool hideZero, bool income, int paletteLength) {
  std::vector<std::pair<QString, Decimal>> pairs;
  for (const Total& row : rows) {
    if (shown(row, hideZero)) pairs.emplace_back(row.name, income ? row.income : row.expense);
  }
  return slices(pairs, paletteLength);
}

}  // namespace

ReportData categoryReport(ReportKind kind, const ReportStyle& style, const FilteredReportView& view) {
  BaseConverter converter = view.converter();
  std::vector<CategoryTotal> totals = categoryTotalsGrouped(view.transactions(), view.splitLineGroups(),
                                                            view.categoryNames(), converter, view.transferSides());
  if (kind == ReportKind::category) totals = rolledUp(totals);
  const std::span<const CategoryTotal> rows(totals);
  const bool hideZero = view.criteria().hideZeroRows;
  const ReportMoneyStyle& base = style.baseStyle;

  ReportData data;
  data.title = title(kind);
  data.drillDown = true;
  data.grid = totalsGrid(QStringLiteral("Category"));
  const auto rowCells = [&base](const CategoryTotal& row) { return cells(base, row.name, row); };
  if (ReportSubtotalsChoice::subtotalsOn(view.criteria(), kind)) {
    const auto net = [](const CategoryTotal& row) { return row.net(); };
    const auto name = [](const CategoryTotal& row) { return row.name; };
    const auto lines = withSubtotals(
        rows, [](const CategoryTotal& row) { return rolledName(row.name); }, groupsBySize(net), rowsBySize(net, name),
        [hideZero](const CategoryTotal& row) { return shown(row, hideZero); });
    appendSubtotalLines(data.grid, std::span<const SubtotalLine<CategoryTotal>>(lines), rowCells,
                        [&base](std::span<const CategoryTotal> group) {
                          IncomeExpense sum;
                          for (const CategoryTotal& row : group) {
                            sum.income += row.income;
                            sum.expense += row.expense;
                          }
                          return cells(base, QStringLiteral("Subtotal"), sum);
                        });
  } else {
    for (const CategoryTotal& row : rows) {
      if (shown(row, hideZero)) data.grid.rows.push_back(rowCells(row));
    }
  }
  data.grid.totals = totalCells(base, rows);
  data.chart = ReportPiePair{
      .income = {.title = QStringLiteral("Income"), .slices = slicesOf(rows, hideZero, true, style.paletteLength)},
      .expense = {.title = QStringLiteral("Expense"), .slices = slicesOf(rows, hideZero, false, style.paletteLength)},
  };
  data.fallbackCodes = fallbackCodes(converter.fallbackCurrencies(), style.currencyCodes);
  return data;
}

ReportData payeeReport(const ReportStyle& style, const FilteredReportView& view) {
  BaseConverter converter = view.converter();
  const std::vector<PayeeTotal> totals = payeeTotalsGrouped(view.transactions(), view.splitLineGroups(),
                                                            view.payeeNames(), converter, view.transferSides());
  const std::span<const PayeeTotal> rows(totals);
  const bool hideZero = view.criteria().hideZeroRows;

  ReportData data;
  data.title = QStringLiteral("Spending by payee");
  data.grid = totalsGrid(QStringLiteral("Payee"));
  for (const PayeeTotal& row : rows) {
    if (shown(row, hideZero)) data.grid.rows.push_back(cells(style.baseStyle, row.name, row));
  }
  data.grid.totals = totalCells(style.baseStyle, rows);
  data.chart = ReportPiePanel{.title = QStringLiteral("Expense by payee"),
                              .slices = slicesOf(rows, hideZero, false, style.paletteLength)};
  data.fallbackCodes = fallbackCodes(converter.fallbackCurrencies(), style.currencyCodes);
  return data;
}

}  // namespace pv
