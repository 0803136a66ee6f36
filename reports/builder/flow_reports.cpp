#include "reports/builder/flow_reports.h"

#include <unordered_map>
#include <utility>

#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/builder/report_forms.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/months/cashflow_series.h"
#include "reports/months/transactions_list.h"

namespace pv {
namespace {

ReportGrid headed(QStringList headers, std::vector<bool> numeric) {
  ReportGrid grid;
  grid.headers = std::move(headers);
  grid.numeric = std::move(numeric);
  return grid;
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

ReportGrid cashflowGrid(const std::vector<CashflowPoint>& points, const Decimal& total, const ReportMoneyStyle& base) {
  ReportGrid grid =
      headed({QStringLiteral("Period"), QStringLiteral("Net"), QStringLiteral("Running")}, {false, true, true});
  grid.rows.reserve(points.size());
  for (const CashflowPoint& point : points) {
    grid.rows.push_back({point.label, money(base, point.amount), money(base, point.opening)});
  }
  grid.totals = QStringList{QStringLiteral("Total"), money(base, total), QString()};
  return grid;
}

}  // namespace

ReportData cashflowReport(const ReportStyle& style, const FilteredReportView& view) {
  BaseConverter converter = view.converter();
  const LoftdeskDateFormat dates = style.dateFormat;
  const std::optional<TransferSides> sides = view.transferSides();
  const std::vector<CashflowPoint> screen =
      cashflowSeriesGrouped(view.transactions(), view.splitLineGroups(), view.range(), converter,
                            {.dayLabel = [dates](QDate day) { return dates.monthDay(day); }, .transfers = sides});
  // The CSV's days in the plain month/day form.
  QStringList plain;
  plain.reserve(static_cast<qsizetype>(screen.size()));
  const bool monthly = monthlyCashflow(view.range());
  for (const CashflowPoint& point : screen) plain.push_back(_label(point.date, monthly));
  Decimal total;
  for (const CashflowPoint& point : screen) total += point.amount;

  ReportData data;
  data.title = QStringLiteral("Cash flow");
  data.grid = cashflowGrid(screen, total, style.baseStyle);
  data.csvFirstCells = std::move(plain);
  ReportBarChart bars{.height = 200};
  for (const CashflowPoint& point : screen) {
    bars.labels.push_back(barLabel(point.label));
    bars.values.push_back(point.amount.toDouble());
  }
  data.chart = std::move(bars);
  data.fallbackCodes = fallbackCodes(converter.fallbackCurrencies(), style.currencyCodes);
  return data;
}

ReportData last30DaysReport(const ReportStyle& style, const FilteredReportView& view) {
  const QDate today = view.today();
  const DateRange range = fixedPeriodOn(ReportKind::last30Days, today).value().resolve(today);
  BaseConverter converter = view.converter();
  const std::optional<TransferSides> sides = view.transferSides();
  const std::vector<CashflowPoint> points =
      cashflowSeriesGrouped(view.transactions(), view.splitLineGroups(), range, converter, {.transfers = sides});
  const DayCounts counts = transactionCountsByDay(view.transactions(), range, sides);

  const bool hideZero = view.criteria().hideZeroRows;
  std::vector<const CashflowPoint*> shown;
  for (const CashflowPoint& point : points) {
    if (!hideZero || !point.amount.isZero()) shown.push_back(&point);
  }
  qint64 countTotal = 0;
  Decimal amountTotal;
  for (const CashflowPoint* point : shown) {
    countTotal += counts.value(point->date);
    amountTotal += point->amount;
  }
  const Decimal closing = shown.empty() ? Decimal() : points.back().opening;

  const ReportMoneyStyle& base = style.baseStyle;
  ReportGrid made =
      headed({QStringLiteral("Date"), QStringLiteral("#"), QStringLiteral("Period Total"), QStringLiteral("Total")},
             {false, true, true, true});
  made.rows.reserve(shown.size());
  QStringList isoDays;
  isoDays.reserve(static_cast<qsizetype>(shown.size()));
  for (const CashflowPoint* point : shown) {
    made.rows.push_back({style.dateFormat.shortDate(point->date), QString::number(counts.value(point->date)),
                         money(base, point->amount), money(base, point->opening)});
    isoDays.push_back(isoDay(point->date));
  }
  made.totals =
      QStringList{QStringLiteral("Total"), QString::number(countTotal), money(base, amountTotal), money(base, closing)};

  ReportData data;
  data.title = QStringLiteral("Last 30 days transactions");
  data.grid = std::move(made);
  data.csvFirstCells = std::move(isoDays);
  ReportBarChart bars{.height = 200};
  for (const CashflowPoint* point : shown) {
    bars.labels.push_back(twoDigits(point->date.month()) + u'-' + twoDigits(point->date.day()));
    bars.values.push_back(point->amount.toDouble());
  }
  data.chart = std::move(bars);
  data.fallbackCodes = fallbackCodes(converter.fallbackCurrencies(), style.currencyCodes);
  return data;
}

ReportData transactionsReport(const ReportStyle& style, const FilteredReportView& view) {
  const SplitGroups& allSplits = view.splitGroups();
  const std::optional<TransferSides> sides = view.transferSides();
  const bool withAccount = view.criteria().includeTransfers;

  const auto headedGrid = [withAccount] {
    return withAccount ? headed({QStringLiteral("Date"), QStringLiteral("Account"), QStringLiteral("Payee"),
                                 QStringLiteral("Category"), QStringLiteral("Withdrawal"), QStringLiteral("Deposit")},
                                {false, false, false, false, true, true})
                       : headed({QStringLiteral("Date"), QStringLiteral("Payee"), QStringLiteral("Category"),
                                 QStringLiteral("Withdrawal"), QStringLiteral("Deposit")},
                                {false, false, false, true, true});
  };
  ReportData data;
  data.title = QStringLiteral("Transactions");
  data.grid = headedGrid();
  // Sized once: the rows go straight from the transactions into the grid.
  const std::size_t rows = transactionsListSize(view.transactions(), view.splitLinesByTransaction(), allSplits, sides);
  data.grid.rows.reserve(rows);
  QStringList isoDays;
  isoDays.reserve(static_cast<qsizetype>(rows));
  const qsizetype columns = withAccount ? 6 : 5;
  // Many lines share a day: each day's two forms are written once.
  std::unordered_map<qint64, std::pair<QString, QString>> dayTexts;
  const auto addRow = [&](TxnRow& line) {
    auto [day, added] = dayTexts.try_emplace(line.date.toJulianDay());
    if (added) day->second = {style.dateFormat.shortDate(line.date), isoDay(line.date)};
    const ReportMoneyStyle& lineStyle = styleOfAccount(style, line.accountId);
    QStringList cells;
    cells.reserve(columns);
    cells.push_back(day->second.first);
    if (withAccount) cells.push_back(line.account);
    cells << line.payee << line.category;
    cells.push_back(line.withdrawal.isZero() ? QString() : money(lineStyle, line.withdrawal));
    cells.push_back(line.deposit.isZero() ? QString() : money(lineStyle, line.deposit));
    data.grid.rows.push_back(std::move(cells));
    isoDays.push_back(day->second.second);
  };
  forEachTransactionRow(view.transactions(), view.accountNames(), view.categoryNames(), view.payeeNames(),
                        view.splitLinesByTransaction(), allSplits, style.transferFromLabel, style.transferToLabel,
                        sides, addRow);
  data.csvFirstCells = std::move(isoDays);
  return data;
}

}  // namespace pv
