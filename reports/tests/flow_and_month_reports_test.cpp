// The cash-flow, last-30-days, transaction list and by-month kinds of the
// report builder: golden grids of the fixture ledger, then the rules of
// their layout over small ledgers.
#include <gtest/gtest.h>

#include <QDate>

#include <variant>

#include "reports/builder/build_report.h"
#include "reports/builder/month_reports.h"
#include "reports/criteria/report_kind.h"
#include "reports/tests/report_fixture.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::FixtureLedger;
using reports_testing::gridColumn;
using reports_testing::loadFixtureLedger;
using reports_testing::periodCriteria;
using reports_testing::winterCriteria;

ReportFilterCriteria last30Criteria(QDate today) {
  return ReportFilterCriteria{.period = *fixedPeriodOn(ReportKind::last30Days, today)};
}

const ReportBarChart& barChartOf(const ReportData& data) { return std::get<ReportBarChart>(data.chart.value()); }

TEST(FlowAndMonthReportsGolden, EachKindsGridsMatchTheirReferences) {
  const FixtureLedger ledger = loadFixtureLedger();
  ReportFilterCriteria withTransfers = winterCriteria();
  withTransfers.includeTransfers = true;
  ReportFilterCriteria lastDays = last30Criteria(ledger.today);
  lastDays.hideZeroRows = true;
  ReportFilterCriteria payees = winterCriteria();
  payees.hideZeroRows = true;
  const struct {
    ReportKind kind;
    ReportFilterCriteria criteria;
    QString file;
  } cases[] = {
      {ReportKind::cashflow, winterCriteria(), QStringLiteral("cashflow")},
      {ReportKind::cashflow, periodCriteria(QDate(2026, 2, 25), QDate(2026, 3, 9)), QStringLiteral("cashflow-days")},
      {ReportKind::last30Days, lastDays, QStringLiteral("last30days")},
      {ReportKind::transactions, winterCriteria(), QStringLiteral("transactions")},
      {ReportKind::transactions, withTransfers, QStringLiteral("transactions-with-transfers")},
      {ReportKind::categoryByMonth, winterCriteria(), QStringLiteral("category-by-month")},
      {ReportKind::subcategoryByMonth, winterCriteria(), QStringLiteral("subcategory-by-month")},
      {ReportKind::payeeByMonth, payees, QStringLiteral("payee-by-month")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    ReportStyle style = ledger.style();
    style.dateFormat = LoftdeskDateFormat(DateOrder::dayFirst);
    const ReportData data = buildReport({}, c.kind, nullptr, style, ledger.view(c.criteria));
    reports_testing::expectMatchesReference(gridToHtml(data.grid, data.title), c.file + QStringLiteral(".html"));
    const bool hasCsv =
        c.kind == ReportKind::cashflow || c.kind == ReportKind::last30Days || c.kind == ReportKind::transactions;
    ASSERT_EQ(data.csvFirstCells.has_value(), hasCsv);
    if (hasCsv) reports_testing::expectMatchesReference(gridToCsv(data.csvGrid()), c.file + QStringLiteral(".csv"));
  }
}

TEST(CashflowReport, EveryPeriodIsListedEvenWithoutTransactions) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportData data = buildReport({}, ReportKind::cashflow, nullptr, ledger.style(),
                                      ledger.view(periodCriteria(QDate(2030, 1, 1), QDate(2030, 3, 31))));
  EXPECT_EQ(gridColumn(data.grid, 0), (QStringList{"2030-01", "2030-02", "2030-03"}));
  EXPECT_EQ(gridColumn(data.grid, 1), (QStringList{"$0.00", "$0.00", "$0.00"}));
  EXPECT_EQ(data.grid.totals, (QStringList{"Total", "$0.00", ""}));
  EXPECT_EQ(barChartOf(data).labels, (QStringList{"01", "02", "03"}));
  EXPECT_EQ(barChartOf(data).height, 200);
}

TEST(CashflowReport, AYearHasMonthBarsAndThreeWeeksKeepTheirDayLabels) {
  reports_testing::TestLedger ledger = reports_testing::ledgerWithAccounts({1});
  ledger.deposit(1, "5", QDate(2024, 3, 7));
  ReportStyle style;
  style.dateFormat = LoftdeskDateFormat(DateOrder::yearFirst);
  const ReportData year = buildReport({}, ReportKind::cashflow, nullptr, style,
                                      ledger.view(periodCriteria(QDate(2024, 1, 1), QDate(2024, 12, 31))));
  EXPECT_EQ(barChartOf(year).labels.size(), 12);
  EXPECT_EQ(barChartOf(year).labels.front(), QStringLiteral("01"));
  EXPECT_EQ(barChartOf(year).labels.back(), QStringLiteral("12"));
  EXPECT_EQ(year.grid.rows[2], (QStringList{"2024-03", "5.00", "5.00"}));

  const ReportData weeks = buildReport({}, ReportKind::cashflow, nullptr, style,
                                       ledger.view(periodCriteria(QDate(2024, 3, 1), QDate(2024, 3, 21))));
  EXPECT_EQ(barChartOf(weeks).labels.size(), 21);
  EXPECT_EQ(barChartOf(weeks).labels[6], QStringLiteral("03-07"));
  EXPECT_EQ(weeks.grid.rows[6][0], QStringLiteral("03-07"));
  EXPECT_EQ(weeks.csvGrid().rows[6][0], QStringLiteral("3/7"));
  EXPECT_EQ(barChartOf(weeks).values[6], 5.0);
}

TEST(Last30DaysReport, HiddenZeroDaysLeaveTheCountButNotTheClosingTotal) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportData all =
      buildReport({}, ReportKind::last30Days, nullptr, ledger.style(), ledger.view(last30Criteria(ledger.today)));
  ASSERT_EQ(all.grid.rows.size(), 31U);
  EXPECT_EQ(all.grid.rows.front()[0], QStringLiteral("02/08/2026"));
  EXPECT_EQ(all.grid.rows[1][1], QStringLiteral("0"));  // a day without transactions
  // 4 March: a withdrawal and a refund of the same amount.
  EXPECT_EQ(all.grid.rows[24], (QStringList{"03/04/2026", "2", "$0.00", "$2,300.00"}));

  ReportFilterCriteria hide = last30Criteria(ledger.today);
  hide.hideZeroRows = true;
  const ReportData hidden = buildReport({}, ReportKind::last30Days, nullptr, ledger.style(), ledger.view(hide));
  EXPECT_FALSE(gridColumn(hidden.grid, 0).contains(QStringLiteral("03/04/2026")));
  EXPECT_EQ(all.grid.totals->value(1), QStringLiteral("7"));
  EXPECT_EQ(hidden.grid.totals->value(1), QStringLiteral("5"));
  EXPECT_EQ(hidden.grid.totals->value(3), all.grid.totals->value(3));
  EXPECT_EQ(hidden.grid.totals->value(3), all.grid.rows.back().value(3));
  EXPECT_EQ(barChartOf(hidden).labels.size(), static_cast<qsizetype>(hidden.grid.rows.size()));
  EXPECT_EQ(barChartOf(hidden).labels.front(), QStringLiteral("02-14"));
  EXPECT_EQ(hidden.csvGrid().rows.front().value(0), QStringLiteral("2026-02-14"));
}

TEST(TransactionsReport, TransfersAddTheAccountColumnAndZeroCellsStayEmpty) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportData plain =
      buildReport({}, ReportKind::transactions, nullptr, ledger.style(), ledger.view(winterCriteria()));
  EXPECT_EQ(plain.grid.headers, (QStringList{"Date", "Payee", "Category", "Withdrawal", "Deposit"}));
  EXPECT_EQ(plain.grid.numeric, (std::vector<bool>{false, false, false, true, true}));
  EXPECT_FALSE(plain.grid.totals.has_value());
  EXPECT_TRUE(plain.fallbackCodes.isEmpty());
  EXPECT_FALSE(plain.chart.has_value());
  EXPECT_EQ(plain.grid.rows[1], (QStringList{"01/05/2026", "Landlord", "Rent", "$1,200.00", ""}));

  ReportFilterCriteria transfers = winterCriteria();
  transfers.includeTransfers = true;
  const ReportData wide = buildReport({}, ReportKind::transactions, nullptr, ledger.style(), ledger.view(transfers));
  EXPECT_EQ(wide.grid.headers, (QStringList{"Date", "Account", "Payee", "Category", "Withdrawal", "Deposit"}));
  EXPECT_EQ(wide.grid.rows[0], (QStringList{"12/20/2025", "Checking", "Employer", "Salary", "", "$2,500.00"}));
  EXPECT_EQ(wide.csvGrid().rows[0].value(0), QStringLiteral("2025-12-20"));
}

TEST(ByMonthReports, TheDivisorFollowsThePeriodOnTheReportsDay) {
  const struct {
    ReportFilterCriteria criteria;
    QDate today;
    std::optional<int> divisor;
  } cases[] = {
      {ReportFilterCriteria{.period = Period(PeriodType::currentYear)}, QDate(2026, 3, 10), 12},
      {periodCriteria(QDate(2026, 1, 1), QDate(2026, 5, 31)), QDate(2026, 3, 10), std::nullopt},
      {last30Criteria(QDate(2026, 3, 15)), QDate(2026, 3, 15), std::nullopt},  // custom dates once fixed
      {ReportFilterCriteria{.period = Period(PeriodType::last30Days)}, QDate(2026, 3, 15), 2},
      {ReportFilterCriteria{.period = Period(PeriodType::last30Days)}, QDate(2026, 3, 30), 1},
      {ReportFilterCriteria{.period = Period(PeriodType::previousQuarter)}, QDate(2026, 3, 30), 3},
      {reports_testing::openCriteria(), QDate(2026, 3, 10), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(averagingDivisor(c.criteria, c.today), c.divisor);

  // In March the current year still divides by 12; a custom five months by 5.
  reports_testing::TestLedger ledger = reports_testing::ledgerWithAccounts({1});
  ledger.withdrawal(1, "120", QDate(2026, 2, 1)).categoryId = 1;
  const auto average = [&ledger](const ReportFilterCriteria& criteria) {
    FilteredReportViewInputs in = ledger.inputs(criteria, QDate(2026, 3, 10));
    in.categoryNames = {{1, QStringLiteral("Food")}};
    const ReportData data =
        buildReport({}, ReportKind::categoryByMonth, nullptr, ReportStyle{}, FilteredReportView::build(in));
    return data.grid.rows.at(0).value(data.grid.headers.size() - 2);
  };
  EXPECT_EQ(average(ReportFilterCriteria{.period = Period(PeriodType::currentYear)}), QStringLiteral("-10.00"));
  EXPECT_EQ(average(periodCriteria(QDate(2026, 1, 1), QDate(2026, 5, 31))), QStringLiteral("-24.00"));
}

TEST(ByMonthReports, FourteenMonthsRepeatTheirBarLabelsAndHiddenRowsStillCount) {
  reports_testing::TestLedger ledger = reports_testing::ledgerWithAccounts({1});
  ledger.deposit(1, "100", QDate(2025, 1, 10)).categoryId = 1;
  ledger.withdrawal(1, "100", QDate(2025, 2, 10)).categoryId = 1;  // cancels out: a zero total
  ledger.withdrawal(1, "30", QDate(2026, 1, 3)).categoryId = 2;
  ReportFilterCriteria criteria = periodCriteria(QDate(2025, 1, 1), QDate(2026, 2, 28));
  criteria.hideZeroRows = true;
  FilteredReportViewInputs in = ledger.inputs(criteria);
  in.categoryNames = {{1, QStringLiteral("Gifts")}, {2, QStringLiteral("Food")}};
  const ReportData data =
      buildReport({}, ReportKind::subcategoryByMonth, nullptr, ReportStyle{}, FilteredReportView::build(in));
  EXPECT_EQ(data.grid.headers.size(), 1 + 14 + 2);
  EXPECT_EQ(data.grid.headers[1], QStringLiteral("2025-01"));
  EXPECT_EQ(barChartOf(data).labels.count(QStringLiteral("01")), 2);
  EXPECT_EQ(barChartOf(data).height, 180);
  EXPECT_EQ(gridColumn(data.grid, 0), QStringList{QStringLiteral("Food")});
  EXPECT_EQ(data.grid.totals->value(1), QStringLiteral("100.00"));
  EXPECT_EQ(data.grid.totals->value(2), QStringLiteral("-100.00"));
  EXPECT_EQ(data.grid.totals->value(16), QStringLiteral("-30.00"));
  EXPECT_EQ(barChartOf(data).values[0], 100.0);
  EXPECT_TRUE(data.grid.subtotalRows.empty());
}

}  // namespace
}  // namespace pv
