// The report builder over the fixture ledger (golden grids) and over small
// ledgers for the rules of each kind's layout.
#include <gtest/gtest.h>

#include <QDate>

#include <variant>

#include "core/budget_engine.h"
#include "reports/builder/build_report.h"
#include "reports/builder/report_forms.h"
#include "reports/criteria/report_kind.h"
#include "reports/performance/performance_report.h"
#include "reports/tests/report_fixture.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::FixtureLedger;
using reports_testing::gridColumn;
using reports_testing::loadFixtureLedger;
using reports_testing::periodCriteria;
using reports_testing::winterCriteria;
using reports_testing::money;

ReportData fixtureReport(ReportKind kind, const FixtureLedger& ledger, const ReportFilterCriteria& criteria,
                 const ReportStyle& style) {
  return buildReport({}, kind, nullptr, style, ledger.view(criteria));
}

TEST(ReportBuilderGolden, EachKindsGridsMatchTheirReferences) {
  const FixtureLedger ledger = loadFixtureLedger();
  ReportFilterCriteria all = reports_testing::openCriteria();
  ReportFilterCriteria hidden = winterCriteria();
  hidden.hideZeroRows = true;
  ReportFilterCriteria flat = winterCriteria();
  flat.showSubTotals = false;
  const struct {
    ReportKind kind;
    ReportFilterCriteria criteria;
    QString file;
  } cases[] = {
      {ReportKind::account, all, QStringLiteral("account")},
      {ReportKind::account,
       [] {
         ReportFilterCriteria c = reports_testing::openCriteria();
         c.showSubTotals = false;
         c.includeClosedAccounts = false;
         return c;
       }(),
       QStringLiteral("account-flat")},
      {ReportKind::category, winterCriteria(), QStringLiteral("category")},
      {ReportKind::subcategory, winterCriteria(), QStringLiteral("subcategory")},
      {ReportKind::subcategory, flat, QStringLiteral("subcategory-flat")},
      {ReportKind::payee, hidden, QStringLiteral("payee")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const ReportData data = fixtureReport(c.kind, ledger, c.criteria, ledger.style());
    reports_testing::expectMatchesReference(gridToHtml(data.grid, data.title), c.file + QStringLiteral(".html"));
    if (data.csvFirstCells) {
      reports_testing::expectMatchesReference(gridToCsv(data.csvGrid()), c.file + QStringLiteral(".csv"));
    }
  }
}

TEST(ReportBuilder, EachKindHasItsTitleChartDrillDownAndCsvGrid) {
  const FixtureLedger ledger = loadFixtureLedger();
  enum Chart { none, bars, pie, piePair };
  const struct {
    ReportKind kind;
    QString title;
    Chart chart;
    bool drillDown;
  } cases[] = {
      {ReportKind::account, QStringLiteral("Account balances"), none, false},
      {ReportKind::category, title(ReportKind::category), piePair, true},
      {ReportKind::subcategory, title(ReportKind::subcategory), piePair, true},
      {ReportKind::payee, QStringLiteral("Spending by payee"), pie, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title.toStdString());
    const ReportData data = fixtureReport(c.kind, ledger, winterCriteria(), ledger.style());
    EXPECT_EQ(data.title, c.title);
    EXPECT_EQ(data.drillDown, c.drillDown);
    EXPECT_FALSE(data.csvFirstCells.has_value());
    const Chart chart = !data.chart                                           ? none
                        : std::holds_alternative<ReportBarChart>(*data.chart) ? bars
                        : std::holds_alternative<ReportPiePanel>(*data.chart) ? pie
                                                                              : piePair;
    EXPECT_EQ(chart, c.chart);
  }
}

TEST(ReportForms, MoneyPercentAndPerformanceFormsFollowTheStyle) {
  const ReportMoneyStyle comma = MoneyStyle{.symbol = QStringLiteral("€"),
                                            .decimalPlaces = 2,
                                            .marks = {.decimal = QStringLiteral(","), .group = QStringLiteral(".")}};
  EXPECT_EQ(money(comma, money("-1234.565")), QStringLiteral("-€1.234,57"));
  EXPECT_EQ(money(kPendingMoneyStyle, money("12")), QString());
  EXPECT_EQ(percentText(money("12345.125"), comma), QStringLiteral("12345,13"));
  EXPECT_EQ(percentText(money("-0.005"), comma), QStringLiteral("-0,01"));
  EXPECT_EQ(performanceText(money("2.00005"), comma), QStringLiteral("2,0001"));
  EXPECT_EQ(performanceText(money("7"), kPendingMoneyStyle), QStringLiteral("7.0000"));
  EXPECT_EQ(isoDay(QDate(987, 3, 7)), QStringLiteral("987-03-07"));
  EXPECT_EQ(barLabel(QStringLiteral("2024-03")), QStringLiteral("03"));
  EXPECT_EQ(barLabel(QStringLiteral("03/07")), QStringLiteral("03/07"));
  EXPECT_EQ(fallbackCodes(std::vector<qint64>{3, 9, 2}, {{2, QStringLiteral("EUR")}, {3, QStringLiteral("CHF")}}),
            (QStringList{QStringLiteral("CHF"), QStringLiteral("EUR")}));
}

TEST(ReportForms, SlicesKeepPositiveAmountsLargestFirstAroundThePalette) {
  std::vector<std::pair<QString, Decimal>> pairs;
  for (int i = 1; i <= 10; ++i) pairs.emplace_back(QString::number(i), Decimal(i));
  pairs.emplace_back(QStringLiteral("zero"), Decimal());
  pairs.emplace_back(QStringLiteral("negative"), Decimal(-5));
  pairs.emplace_back(QStringLiteral("tie"), Decimal(10));
  const std::vector<ReportPieSlice> made = slices(pairs, 8);
  ASSERT_EQ(made.size(), 11U);
  EXPECT_EQ(made[0], (ReportPieSlice{QStringLiteral("10"), 10.0, 0}));
  EXPECT_EQ(made[1], (ReportPieSlice{QStringLiteral("tie"), 10.0, 1}));
  EXPECT_EQ(made[8].paletteIndex, 0);
  EXPECT_EQ(made[10], (ReportPieSlice{QStringLiteral("1"), 1.0, 2}));
  EXPECT_TRUE(slices(std::vector<std::pair<QString, Decimal>>{{QStringLiteral("x"), Decimal(-1)}}, 8).empty());
}

// Account balances over small ledgers: one row per account, totals in one
// currency or converted.
struct AccountCase {
  reports_testing::TestLedger ledger;
  FilteredReportViewInputs in;
  ReportStyle style;

  AccountCase() {
    style.currencyCodes = {{1, QStringLiteral("USD")}, {2, QStringLiteral("EUR")}, {3, QStringLiteral("CHF")}};
    style.currencyStyles = {{1, MoneyStyle{.symbol = QStringLiteral("$")}},
                            {2, MoneyStyle{.symbol = QStringLiteral("€")}},
                            {3, MoneyStyle{.symbol = QStringLiteral("CHF")}}};
    style.baseStyle = MoneyStyle{.symbol = QStringLiteral("$")};
  }
  Account& account(qint64 id, const char* name, qint64 currency, std::optional<qint64> group = std::nullopt) {
    Account& a = ledger.account(id, false, currency);
    a.name = QString::fromLatin1(name);
    a.groupId = group;
    return a;
  }
  ReportData run(const ReportFilterCriteria& criteria = reports_testing::openCriteria()) {
    FilteredReportViewInputs made = ledger.inputs(criteria);
    made.baseCurrencyId = in.baseCurrencyId;
    made.rates = in.rates;
    made.accountGroupNames = in.accountGroupNames;
    return buildReport({}, ReportKind::account, nullptr, style, FilteredReportView::build(made));
  }
  [[nodiscard]] static QString total(const ReportData& data) { return data.grid.totals.value().value(3); }
};

TEST(AccountReport, TheTotalIsAPlainSumOnlyInTheBaseCurrency) {
  {
    AccountCase c;
    c.in.baseCurrencyId = 1;
    c.account(1, "A", 1);
    c.account(2, "B", 1);
    c.ledger.deposit(1, "10");
    c.ledger.deposit(2, "5.5");
    EXPECT_EQ(AccountCase::total(c.run()), QStringLiteral("$15.50"));
  }
  {
    AccountCase c;  // one currency that is not the base
    c.in.baseCurrencyId = 1;
    c.in.rates = {{2, 1, money("2"), QDate(2026, 1, 1)}};
    c.account(1, "A", 2);
    c.ledger.deposit(1, "10");
    EXPECT_EQ(AccountCase::total(c.run()), QStringLiteral("$20.00 (converted)"));
  }
  {
    AccountCase c;  // two currencies and no base
    c.account(1, "A", 1);
    c.account(2, "B", 2);
    c.ledger.deposit(1, "10");
    EXPECT_EQ(AccountCase::total(c.run()), QStringLiteral("Mixed currencies"));
  }
  {
    AccountCase c;  // one currency, no base: the plain sum in its style
    c.account(1, "A", 2);
    c.ledger.deposit(1, "3");
    EXPECT_EQ(AccountCase::total(c.run()), QStringLiteral("€3.00"));
  }
  {
    AccountCase c;  // no accounts: zero in the base currency's style
    c.in.baseCurrencyId = 2;
    EXPECT_EQ(AccountCase::total(c.run()), QStringLiteral("€0.00"));
  }
}

TEST(AccountReport, UngroupedAccountsComeFirstAndGroupsCloseWithTheirSubtotal) {
  AccountCase c;
  c.in.baseCurrencyId = 1;
  c.in.accountGroupNames = {{1, QStringLiteral("Savings")}, {2, QStringLiteral("cash")}, {3, QString()}};
  c.in.rates = {{2, 1, money("2"), QDate(2026, 1, 1)}};
  c.account(1, "Zed", 1);
  c.account(2, "Pot B", 1, 1);
  c.account(3, "Alpha", 1);
  c.account(4, "Pot A", 2, 1);
  c.account(5, "Blank", 1, 3);  // a group without a name stands alone
  c.account(6, "Purse", 1, 2);
  c.account(7, "Tin", 1, 2);
  for (const qint64 id : {1, 3, 5}) c.ledger.deposit(id, "1");
  c.ledger.deposit(2, "10");
  c.ledger.deposit(4, "1");
  c.ledger.deposit(6, "4");
  c.ledger.deposit(7, "0");
  const ReportData data = c.run();
  EXPECT_EQ(gridColumn(data.grid, 0),
            (QStringList{"Zed", "Alpha", "Blank", "Purse", "Tin", "Subtotal", "Pot A", "Pot B", "Subtotal"}));
  EXPECT_EQ(data.grid.subtotalRows, (std::set<int>{5, 8}));
  EXPECT_EQ(data.grid.rows[5], (QStringList{"Subtotal", "", "", "$4.00"}));
  EXPECT_EQ(data.grid.rows[8], (QStringList{"Subtotal", "", "", "$12.00 (converted)"}));
  EXPECT_EQ(data.grid.rows[6], (QStringList{"Pot A", "Savings", "", "€1.00"}));

  // Tin's zero balance hides its row; the group and the total still count it.
  ReportFilterCriteria hide = reports_testing::openCriteria();
  hide.hideZeroRows = true;
  const ReportData hidden = c.run(hide);
  EXPECT_EQ(gridColumn(hidden.grid, 0),
            (QStringList{"Zed", "Alpha", "Blank", "Purse", "Subtotal", "Pot A", "Pot B", "Subtotal"}));
  EXPECT_EQ(hidden.grid.rows[4].value(3), QStringLiteral("$4.00"));
  EXPECT_EQ(AccountCase::total(hidden), AccountCase::total(data));
}

TEST(AccountReport, BalancesIgnoreThePeriodAndTheTransactionFilters) {
  AccountCase c;
  c.account(1, "A", 1);
  c.ledger.deposit(1, "10", QDate(2020, 1, 1)).payeeId = 4;
  c.ledger.deposit(1, "5").payeeId = 5;
  ReportFilterCriteria narrow = periodCriteria(QDate(2026, 1, 1), QDate(2026, 1, 2));
  narrow.usePayeesFilter = true;
  narrow.payeeIds = {5};
  EXPECT_EQ(c.run(narrow).grid.rows.at(0).value(3), QStringLiteral("$15.00"));
}

// The page hands over the rows of the accounts in scope picked out of the
// whole list: the balances are those of the picked rows alone, as from a
// list of copies of them, though the list holds rows of other accounts.
TEST(AccountReport, PickedRowsGiveTheBalancesOfACopyOfThem) {
  AccountCase c;
  c.account(1, "Checking", 1);
  c.account(2, "Savings", 1);
  c.ledger.account(3, false, 1);  // out of scope
  const qint64 outside = c.ledger.withdrawal(3, "100").id;
  c.ledger.transferLine(outside, 1, "100");  // into scope from a row not picked: not counted
  const qint64 inside = c.ledger.withdrawal(1, "40").id;
  c.ledger.transferLine(inside, 2, "40");
  c.ledger.transfer(3, 1, "25");  // picked through its transfer account
  c.ledger.deposit(3, "7");
  c.ledger.deposit(2, "1");

  FilteredReportViewInputs made = c.ledger.inputs(reports_testing::openCriteria());
  made.accounts = std::make_shared<const std::vector<Account>>(c.ledger.accounts.begin(), c.ledger.accounts.end() - 1);
  auto picked = std::make_shared<PickedTransactions>();
  picked->list = std::make_shared<const SharedRows<LedgerTransaction>>(c.ledger.transactions);
  std::vector<LedgerTransaction> copies;
  for (const LedgerTransaction& t : *picked->list) {
    if (t.accountId != 3 || t.transferAccountId == 1) {
      picked->rows.push_back(&t);
      copies.push_back(t);
    }
  }
  FilteredReportViewInputs copied = made;
  copied.transactions = std::make_shared<const std::vector<LedgerTransaction>>(copies);
  made.transactions = nullptr;
  made.pickedTransactions = picked;

  const ReportData fromPicked = buildReport({}, ReportKind::account, nullptr, c.style, FilteredReportView::build(made));
  const ReportData fromCopies =
      buildReport({}, ReportKind::account, nullptr, c.style, FilteredReportView::build(copied));
  EXPECT_EQ(fromPicked.grid.rows, fromCopies.grid.rows);
  EXPECT_EQ(fromPicked.grid.totals, fromCopies.grid.totals);
  EXPECT_EQ(gridColumn(fromPicked.grid, 3), (QStringList{"-$15.00", "$41.00"}));
}

TEST(AccountReport, AMissingRateIsNamedInTheFallbackNotes) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportData data = fixtureReport(ReportKind::account, ledger, reports_testing::openCriteria(), ledger.style());
  EXPECT_EQ(data.fallbackCodes, QStringList{QStringLiteral("CHF")});
}

TEST(CategoryReports, AnEmptyPeriodGivesHeadersAndAZeroTotal) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportFilterCriteria empty = periodCriteria(QDate(2030, 1, 1), QDate(2030, 1, 31));
  for (const ReportKind kind : {ReportKind::category, ReportKind::subcategory, ReportKind::payee}) {
    const ReportData data = fixtureReport(kind, ledger, empty, ledger.style());
    EXPECT_EQ(data.grid.headers.size(), 4);
    EXPECT_TRUE(data.grid.rows.empty());
    EXPECT_EQ(data.grid.totals, (QStringList{"Total", "$0.00", "$0.00", "$0.00"}));
  }
}

TEST(CategoryReports, HiddenZeroRowsLeaveTheGridAndThePiesButNotTheTotal) {
  reports_testing::TestLedger ledger = reports_testing::ledgerWithAccounts({1});
  ledger.deposit(1, "50").categoryId = 1;
  ledger.withdrawal(1, "20").categoryId = 2;
  ledger.withdrawal(1, "0").categoryId = 3;
  FilteredReportViewInputs in = ledger.inputs(reports_testing::openCriteria());
  in.categoryNames = {{1, QStringLiteral("Salary")}, {2, QStringLiteral("Food")}, {3, QStringLiteral("Idle")}};
  ReportStyle style;
  style.baseStyle = MoneyStyle{.symbol = QStringLiteral("$")};
  const ReportData shown = buildReport({}, ReportKind::category, nullptr, style, FilteredReportView::build(in));
  EXPECT_EQ(gridColumn(shown.grid, 0), (QStringList{"Salary", "Food", "Idle"}));

  ReportFilterCriteria hide = reports_testing::openCriteria();
  hide.hideZeroRows = true;
  in.criteria = makeCriteria(hide);
  const ReportData hidden = buildReport({}, ReportKind::category, nullptr, style, FilteredReportView::build(in));
  EXPECT_EQ(gridColumn(hidden.grid, 0), (QStringList{"Salary", "Food"}));
  EXPECT_EQ(hidden.grid.totals, shown.grid.totals);
  const auto& pies = std::get<ReportPiePair>(*hidden.chart);
  ASSERT_EQ(pies.income.slices.size(), 1U);  // income only: no expense slice
  EXPECT_EQ(pies.income.slices[0].label, QStringLiteral("Salary"));
  ASSERT_EQ(pies.expense.slices.size(), 1U);
  EXPECT_EQ(pies.expense.slices[0].label, QStringLiteral("Food"));
  EXPECT_EQ(pies.expense.title, QStringLiteral("Expense"));
  EXPECT_EQ(pies.income.emptyText, QStringLiteral("No data"));
}

TEST(CategoryReports, SubtotalsFollowOnlyGroupsOfTwoOrMore) {
  reports_testing::TestLedger ledger = reports_testing::ledgerWithAccounts({1});
  ledger.withdrawal(1, "30").categoryId = 1;  // Food
  ledger.withdrawal(1, "0").categoryId = 2;   // Food:Dining, zero
  ledger.withdrawal(1, "80").categoryId = 3;  // Travel
  FilteredReportViewInputs in = ledger.inputs(reports_testing::openCriteria());
  in.categoryNames = {{1, QStringLiteral("Food")}, {2, QStringLiteral("Food:Dining")}, {3, QStringLiteral("Travel")}};
  ReportStyle style;
  const ReportData data = buildReport({}, ReportKind::subcategory, nullptr, style, FilteredReportView::build(in));
  EXPECT_EQ(gridColumn(data.grid, 0), (QStringList{"Travel", "Food", "Food:Dining", "Subtotal"}));
  EXPECT_EQ(data.grid.subtotalRows, std::set<int>{3});

  // The zero row hidden: the visible row, then the subtotal over both.
  ReportFilterCriteria hide = reports_testing::openCriteria();
  hide.hideZeroRows = true;
  in.criteria = makeCriteria(hide);
  const ReportData hidden = buildReport({}, ReportKind::subcategory, nullptr, style, FilteredReportView::build(in));
  EXPECT_EQ(gridColumn(hidden.grid, 0), (QStringList{"Travel", "Food", "Subtotal"}));
  EXPECT_EQ(hidden.grid.rows[2], (QStringList{"Subtotal", "0.00", "30.00", "-30.00"}));
}

TEST(CategoryReports, APendingBaseStyleLeavesAmountsEmptyAndNamesInPlace) {
  const FixtureLedger ledger = loadFixtureLedger();
  ReportStyle style = ledger.style();
  style.baseStyle = kPendingMoneyStyle;
  const ReportData data = fixtureReport(ReportKind::category, ledger, winterCriteria(), style);
  ASSERT_FALSE(data.grid.rows.empty());
  for (const QStringList& row : data.grid.rows) {
    EXPECT_FALSE(row[0].isEmpty());
    EXPECT_EQ(row.mid(1), (QStringList{"", "", ""}));
  }
  EXPECT_EQ(data.grid.totals, (QStringList{"Total", "", "", ""}));
}

TEST(CategoryReports, AmountsWithoutAPayeeAreTotalledUnderNoPayee) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportData data = fixtureReport(ReportKind::payee, ledger, winterCriteria(), ledger.style());
  EXPECT_TRUE(gridColumn(data.grid, 0).contains(QStringLiteral("(No payee)")));
  EXPECT_EQ(std::get<ReportPiePanel>(*data.chart).title, QStringLiteral("Expense by payee"));
  EXPECT_EQ(data.fallbackCodes, QStringList{QStringLiteral("CHF")});
}

}  // namespace
}  // namespace pv
