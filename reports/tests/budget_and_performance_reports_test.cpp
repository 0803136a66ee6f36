// The budget kinds and the investment performance kind of the report
// builder: golden grids of the fixture ledger, then the rules of their
// figures over small inputs.
#include <gtest/gtest.h>

#include <QDate>

#include "core/budget_engine.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "reports/budget/budget_report.h"
#include "reports/builder/build_report.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/performance/performance_report.h"
#include "reports/tests/report_fixture.h"
#include "reports/tests/test_ledger.h"
#include "reports/totals/category_totals.h"

namespace pv {
namespace {

using reports_testing::FixtureLedger;
using reports_testing::gridColumn;
using reports_testing::loadFixtureLedger;
using reports_testing::money;
using reports_testing::winterCriteria;

ReportFilterCriteria quarterCriteria() {
  return ReportFilterCriteria{.period = Period(PeriodType::customDates, QDate(2026, 1, 1), QDate(2026, 3, 31))};
}

ReportData budgetKind(ReportKind kind, const FixtureLedger& ledger, const ReportFilterCriteria& criteria) {
  const FilteredReportView view = ledger.view(criteria);
  const std::vector<CategoryBudget> budgets = ledger.budgets(view.range());
  return buildReport(budgets, kind, nullptr, ledger.style(), view);
}

const QStringList* rowNamed(const ReportGrid& grid, const QString& name) {
  for (const QStringList& row : grid.rows) {
    if (row.value(0) == name) return &row;
  }
  return nullptr;
}

TEST(BudgetAndPerformanceGolden, EachKindsGridMatchesItsReference) {
  const FixtureLedger ledger = loadFixtureLedger();
  ReportFilterCriteria hidden = quarterCriteria();
  hidden.hideZeroRows = true;
  const struct {
    ReportKind kind;
    ReportFilterCriteria criteria;
    QString file;
  } budgetCases[] = {
      {ReportKind::budgetCategory, quarterCriteria(), QStringLiteral("budget-category")},
      {ReportKind::budgetSubcategory, quarterCriteria(), QStringLiteral("budget-subcategory")},
      {ReportKind::budgetSubcategory, hidden, QStringLiteral("budget-subcategory-hidden")},
  };
  for (const auto& c : budgetCases) {
    SCOPED_TRACE(c.file.toStdString());
    const ReportData data = budgetKind(c.kind, ledger, c.criteria);
    EXPECT_FALSE(data.csvFirstCells.has_value());
    reports_testing::expectMatchesReference(gridToHtml(data.grid, data.title), c.file + QStringLiteral(".html"));
  }
  const FilteredReportView view = ledger.view(winterCriteria());
  const PerformanceReport performance = ledger.performance(view);
  const ReportData data = buildReport({}, ReportKind::performanceByInvestments, &performance, ledger.style(), view);
  reports_testing::expectMatchesReference(gridToHtml(data.grid, data.title), QStringLiteral("performance.html"));
  EXPECT_EQ(data.fallbackCodes, QStringList{QStringLiteral("CHF")});
  EXPECT_FALSE(data.drillDown);
  EXPECT_FALSE(data.chart.has_value());
}

TEST(BudgetReport, RowsPairActualsWithBudgetsAndUnassignedComesLast) {
  const FixtureLedger ledger = loadFixtureLedger();
  const ReportData data = budgetKind(ReportKind::budgetSubcategory, ledger, quarterCriteria());
  EXPECT_TRUE(data.drillDown);
  // Spending without a budget: empty budget cells, the difference is the actual.
  EXPECT_EQ(*rowNamed(data.grid, QStringLiteral("Food:Groceries")),
            (QStringList{"Food:Groceries", "-$185.40", "", "-$185.40", ""}));
  // A budget without transactions: a zero actual.
  EXPECT_EQ(*rowNamed(data.grid, QStringLiteral("Gifts")),
            (QStringList{"Gifts", "$0.00", "-$150.00", "$150.00", "0.00"}));
  // A zero budget and no transactions: no row.
  EXPECT_EQ(rowNamed(data.grid, QStringLiteral("Travel")), nullptr);
  EXPECT_EQ(data.grid.rows.back().value(0), QStringLiteral("(Unassigned)"));

  ReportFilterCriteria hide = quarterCriteria();
  hide.hideZeroRows = true;
  const ReportData hidden = budgetKind(ReportKind::budgetSubcategory, ledger, hide);
  EXPECT_EQ(rowNamed(hidden.grid, QStringLiteral("Gifts")), nullptr);
  EXPECT_EQ(hidden.grid.totals, data.grid.totals);
}

TEST(BudgetReport, TheCategoryKindAddsTheBudgetsOfAParentAndItsChildren) {
  const std::vector<CategoryBudget> budgets = {
      {1, QStringLiteral("Food"), money("-100"), Decimal(), true, false},
      {2, QStringLiteral("Food:Dining"), money("-50"), Decimal(), true, false},
      {3, QStringLiteral("Food:Groceries"), Decimal(), money("-25"), false, true},
      {4, QStringLiteral("Rent"), Decimal(), Decimal(), false, false},
  };
  const std::vector<CategoryTotal> totals = {{QStringLiteral("Food:Dining"), money("0"), money("70"), 1},
                                             {QStringLiteral("(Unassigned)"), money("5"), money("0"), 1},
                                             {QStringLiteral("apple"), money("0"), money("10"), 1}};
  const BudgetReportData rolled = budgetReport(totals, budgets, true, false);
  ASSERT_EQ(rolled.rows.size(), 3U);
  EXPECT_EQ(rolled.rows[0].name, QStringLiteral("apple"));
  EXPECT_EQ(rolled.rows[0].budgeted, std::nullopt);
  EXPECT_EQ(rolled.rows[1],
            (BudgetReportRow{QStringLiteral("Food"), money("-70"), money("-175"), money("105"), money("40")}));
  EXPECT_EQ(rolled.rows[2].name, QStringLiteral("(Unassigned)"));
  EXPECT_EQ(rolled.totalBudgeted, money("-175"));
  EXPECT_EQ(rolled.totalActual, money("-75"));
  EXPECT_EQ(rolled.totalPercent, money("42.85714285714285714285"));

  // No budgets: every budgeted cell and the total percentage are empty.
  const BudgetReportData unbudgeted = budgetReport(totals, {}, false, false);
  EXPECT_EQ(unbudgeted.totalPercent, std::nullopt);
  EXPECT_EQ(unbudgeted.totalBudgeted, Decimal());
}

TEST(BudgetReport, TheScopeFollowsTheCategoryFilterAndTheAllowedIds) {
  const std::vector<CategoryBudget> budgets = {{1, QStringLiteral("A"), money("-1"), Decimal(), true, false},
                                               {std::nullopt, QStringLiteral("B"), money("-1"), Decimal(), true, false},
                                               {3, QStringLiteral("C"), money("-1"), Decimal(), true, false}};
  const auto names = [](const std::vector<CategoryBudget>& kept) {
    QStringList out;
    for (const CategoryBudget& b : kept) out.push_back(b.name);
    return out;
  };
  ReportFilterCriteria criteria = quarterCriteria();
  EXPECT_EQ(names(budgetsInScope(budgets, criteria)), (QStringList{"A", "B", "C"}));
  criteria.useCategoriesFilter = true;
  criteria.categoryIds = {3};
  EXPECT_EQ(names(budgetsInScope(budgets, criteria)), QStringList{"C"});
  const std::set<qint64> allowed = {1};
  EXPECT_EQ(names(budgetsInScope(budgets, quarterCriteria(), &allowed)), QStringList{"A"});
  EXPECT_LT(compareBudgetNames(QStringLiteral("zed"), QStringLiteral("(Unassigned)")), 0);
  EXPECT_LT(compareBudgetNames(QStringLiteral("Apple"), QStringLiteral("apple")), 0);
}

// Performance lines over small investment lists.
struct Trades {
  std::vector<Investment> investments;
  std::vector<InvestmentTransaction> trades;
  std::map<qint64, Decimal> prices;

  Investment& investment(qint64 id, const char* name, const char* symbol, std::optional<qint64> currency) {
    Investment& i = investments.emplace_back();
    i.id = id;
    i.name = QString::fromLatin1(name);
    i.symbol = QString::fromLatin1(symbol);
    i.currencyId = currency;
    return i;
  }
  void buy(qint64 investmentId, const char* count, const char* price, QDate date = QDate(2026, 1, 5)) {
    InvestmentTransaction& t = trades.emplace_back();
    t.id = static_cast<qint64>(trades.size());
    t.investmentId = investmentId;
    t.accountId = 1;
    t.date = date;
    t.type = code(InvestmentTransactionType::buy);
    t.count = money(count);
    t.price = money(price);
  }
  PerformanceReport report(std::optional<qint64> base, const std::vector<FxRate>& rates = {}) const {
    BaseConverter converter({}, base, std::nullopt, rates, {});
    const std::vector<qint64> ids = {1};
    return performanceReport({{1, 1}}, ids, converter, prices, investments,
                             DateRange(QDate(2026, 1, 1), QDate(2026, 12, 31)), trades);
  }
};

TEST(PerformanceReport, RowsSortByNameThenSymbolAndStayInTheirCurrencies) {
  Trades t;
  t.investment(1, "alpha", "B", 2);
  t.investment(2, "Alpha", "a", 1);
  t.investment(3, "Late", "L", 1);
  t.investment(4, "Gone", "G", 1).deletedAt = StoredMoment(1);
  t.buy(1, "2", "10");
  t.buy(2, "1", "4");
  t.buy(3, "1", "4", QDate(2025, 6, 1));  // outside the period: no row
  t.buy(4, "1", "4");
  t.prices = {{1, money("12")}};
  const PerformanceReport withBase = t.report(1, {{2, 1, money("1.5"), QDate(2026, 1, 1)}});
  ASSERT_EQ(withBase.rows.size(), 2U);
  EXPECT_EQ(withBase.rows[0].symbol, QStringLiteral("a"));
  EXPECT_EQ(withBase.rows[0].price, Decimal());  // no quote
  EXPECT_EQ(withBase.rows[0].performance.gain(), money("-4"));
  EXPECT_EQ(withBase.rows[1].performance.marketValue, money("24"));
  EXPECT_EQ(withBase.currencyId, 1);
  EXPECT_EQ(withBase.total->bought, money("34"));  // 20 × 1.5 + 4
  EXPECT_TRUE(withBase.fallbackCurrencyIds.empty());

  const PerformanceReport noBase = t.report(std::nullopt);
  EXPECT_EQ(noBase.rows.size(), 2U);
  EXPECT_FALSE(noBase.total.has_value());
  ReportStyle style;
  const ReportData grid = buildReport({}, ReportKind::performanceByInvestments, &noBase, style,
                                      reports_testing::ledgerWithAccounts({1}).view(quarterCriteria()));
  EXPECT_FALSE(grid.grid.totals.has_value());
  EXPECT_EQ(gridColumn(grid.grid, 1), (QStringList{"a", "B"}));
}

TEST(PerformanceReport, ZeroCostsGiveAnEmptyLinePercentAndAZeroTotalPercent) {
  Trades t;
  t.investment(1, "Gift", "G", 1);
  t.buy(1, "3", "0");
  t.prices = {{1, money("2")}};
  const PerformanceReport report = t.report(1);
  ReportStyle style;
  style.currencyStyles = {{1, MoneyStyle{.marks = {.decimal = QStringLiteral(","), .group = QStringLiteral(".")}}}};
  const ReportData data = buildReport({}, ReportKind::performanceByInvestments, &report, style,
                                      reports_testing::ledgerWithAccounts({1}).view(quarterCriteria()));
  ASSERT_EQ(data.grid.rows.size(), 1U);
  EXPECT_EQ(data.grid.rows[0].value(14), QString());
  EXPECT_EQ(data.grid.rows[0].value(3), QStringLiteral("3,0000"));
  EXPECT_EQ(data.grid.totals->value(14), QStringLiteral("0,0000"));
  EXPECT_EQ(data.grid.totals->value(13), QStringLiteral("6,0000"));

  // No report at all: the columns and nothing else.
  const ReportData none = buildReport({}, ReportKind::performanceByInvestments, nullptr, style,
                                      reports_testing::ledgerWithAccounts({1}).view(quarterCriteria()));
  EXPECT_EQ(none.grid.headers.size(), 15);
  EXPECT_TRUE(none.grid.rows.empty());
  EXPECT_FALSE(none.grid.totals.has_value());
}

}  // namespace
}  // namespace pv
