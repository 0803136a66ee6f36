#include "reports/builder/month_reports.h"

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/builder/report_forms.h"
#include "reports/builder/subtotal_grid.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/months/category_by_month.h"
#include "reports/months/month_buckets.h"

namespace pv {
namespace {

// The row's months, average and total, after `name`.
QStringList monthCells(const ReportMoneyStyle& base, const QString& name, std::span<const Decimal> values,
                       const Decimal& average, const Decimal& total) {
  QStringList cells{name};
  cells.reserve(static_cast<qsizetype>(values.size()) + 3);
  for (const Decimal& value : values) cells.push_back(money(base, value));
  cells << money(base, average) << money(base, total);
  return cells;
}

}  // namespace

std::optional<int> averagingDivisor(const ReportFilterCriteria& criteria, QDate today) {
  if (!criteria.useDateFilter) return std::nullopt;
  return averageMonths(criteria.period.type(), today);
}

ReportData byMonthReport(ReportKind kind, const ReportStyle& style, const FilteredReportView& view) {
  BaseConverter converter = view.converter();
  const std::optional<int> divisor = averagingDivisor(view.criteria(), view.today());
  // The pending placeholder has two decimals.
  const int places = style.baseStyle ? style.baseStyle->decimalPlaces : 2;
  CategoryByMonth table = kind == ReportKind::payeeByMonth
                              ? payeeByMonthGrouped(view.transactions(), view.splitLineGroups(), view.payeeNames(),
                                                    view.range(), divisor, places, converter, view.transferSides())
                              : categoryByMonthGrouped(view.transactions(), view.splitLineGroups(),
                                                       view.categoryNames(), view.range(), divisor, places, converter);
  if (kind == ReportKind::categoryByMonth) table = rolledUpByMonth(table, places);

  const ReportMoneyStyle& base = style.baseStyle;
  const std::size_t months = table.months.size();
  ReportData data;
  data.title = title(kind);
  ReportGrid& grid = data.grid;
  grid.headers.push_back(kind == ReportKind::payeeByMonth ? QStringLiteral("Payee") : QStringLiteral("Category"));
  QStringList labels;
  for (const QDate& month : table.months) labels.push_back(_label(month, true));
  grid.headers << labels << QStringLiteral("Average") << QStringLiteral("Total");
  grid.numeric.assign(static_cast<std::size_t>(grid.headers.size()), true);
  grid.numeric[0] = false;

  // A hand-made row may hold fewer values than months; the missing count zero.
  const auto valuesOf = [months](const CategoryMonthRow& row) {
    std::vector<Decimal> values(row.values.begin(),
                                row.values.begin() + static_cast<std::ptrdiff_t>(std::min(months, row.values.size())));
    values.resize(months);
    return values;
  };
  const auto rowCells = [&](const CategoryMonthRow& row) {
    return monthCells(base, row.name, valuesOf(row), row.average, row.total);
  };
  const bool hideZero = view.criteria().hideZeroRows;
  const auto isShown = [hideZero](const CategoryMonthRow& row) { return !hideZero || !row.total.isZero(); };

  if (ReportSubtotalsChoice::subtotalsOn(view.criteria(), kind)) {
    const auto total = [](const CategoryMonthRow& row) { return row.total; };
    const auto name = [](const CategoryMonthRow& row) { return row.name; };
    const auto lines = withSubtotals(
        std::span<const CategoryMonthRow>(table.rows), [](const CategoryMonthRow& row) { return rolledName(row.name); },
        groupsBySize(total), rowsBySize(total, name), isShown);
    appendSubtotalLines(grid, std::span<const SubtotalLine<CategoryMonthRow>>(lines), rowCells,
                        [&](std::span<const CategoryMonthRow> group) {
                          std::vector<Decimal> sums(months);
                          Decimal averages;
                          Decimal totals;
                          for (const CategoryMonthRow& row : group) {
                            const std::vector<Decimal> values = valuesOf(row);
                            for (std::size_t i = 0; i < months; ++i) sums[i] += values[i];
                            averages += row.average;
                            totals += row.total;
                          }
                          return monthCells(base, QStringLiteral("Subtotal"), sums, averages, totals);
                        });
  } else {
    for (const CategoryMonthRow& row : table.rows) {
      if (isShown(row)) grid.rows.push_back(rowCells(row));
    }
  }

  Decimal sumOfColumns;
  for (const Decimal& column : table.columnTotals) sumOfColumns += column;
  grid.totals = monthCells(base, QStringLiteral("Total"), table.columnTotals, table.averageTotal, sumOfColumns);

  ReportBarChart bars{.height = 180};
  for (std::size_t i = 0; i < months; ++i) {
    bars.labels.push_back(barLabel(labels[static_cast<qsizetype>(i)]));
    bars.values.push_back(i < table.columnTotals.size() ? table.columnTotals[i].toDouble() : 0.0);
  }
  data.chart = std::move(bars);
  data.fallbackCodes = fallbackCodes(converter.fallbackCurrencies(), style.currencyCodes);
  return data;
}

}  // namespace pv
