#include "reports/budgets/category_budget_figures.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "reports/conversion/base_converter.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::money;
using reports_testing::plainConverter;
using reports_testing::TestLedger;

using BP = BudgetPeriod;

constexpr qint64 kBudgetChecking = 1;
constexpr qint64 kBudgetOutside = 2;

Category limitedCategory(qint64 id, const char* name, const char* limit = "0",
                         std::optional<BP> period = std::nullopt) {
  Category c;
  c.id = id;
  c.name = QString::fromUtf8(name);
  c.budgetLimit = money(limit);
  if (period) c.budgetPeriod = code(*period);
  return c;
}

BudgetLimitHistoryData monthAmount(qint64 categoryId, QDate month, const char* amount) {
  BudgetLimitHistoryData row;
  row.categoryId = categoryId;
  row.month = month;
  row.limit = money(amount);
  return row;
}

struct Budgets {
  TestLedger ledger;
  std::vector<Category> categories;
  std::vector<BudgetLimitHistoryData> amounts;
  std::set<qint64> accountIds{kBudgetChecking};

  Budgets() {
    ledger.account(kBudgetChecking);
    ledger.account(kBudgetOutside);
  }

  BudgetFigures figures(QDate today) {
    BaseConverter converter = plainConverter(ledger);
    return budgetFiguresFor(accountIds, categories, converter, amounts, today, ledger.splits, ledger.transactions);
  }
};

// "path period budget/actual", one per figure in the engine's order.
QStringList shown(const BudgetFigures& figures) {
  QStringList out;
  for (const BudgetFigure& f : figures.inOrder()) {
    out << QStringLiteral("%1 %2 %3/%4").arg(f.name, budgetPeriodShortLabel(f.period), f.budget.toString(),
                                             f.actual.toString());
  }
  return out;
}

const QDate kToday(2025, 3, 12);  // a Wednesday

TEST(BudgetFiguresFor, NoCategoriesGiveNothing) {
  Budgets run;
  run.ledger.withdrawal(kBudgetChecking, "10").categoryId = 7;
  const BudgetFigures figures = run.figures(kToday);
  EXPECT_EQ(figures.size(), 0U);
  EXPECT_TRUE(homeBudgetRows(figures).empty());
}

TEST(BudgetFiguresFor, ActualsOfThePortfoliosAccountsByCategoryWithSplitsAndNoTransfers) {
  Budgets run;
  run.categories = {limitedCategory(1, "Food", "-300"), limitedCategory(2, "Fun"),
                    limitedCategory(3, "Salary", "1000")};
  run.ledger.withdrawal(kBudgetChecking, "40", kToday).categoryId = 1;
  run.ledger.withdrawal(kBudgetOutside, "500", kToday).categoryId = 1;  // another portfolio's account
  run.ledger.withdrawal(kBudgetChecking, "25", kToday).categoryId = 2;  // spending without a budget
  run.ledger.deposit(kBudgetChecking, "900", kToday).categoryId = 3;
  LedgerTransaction& transfer = run.ledger.transfer(kBudgetChecking, kBudgetOutside, "70", kToday);
  transfer.categoryId = 1;  // a transfer counts for no category
  const qint64 split = run.ledger.withdrawal(kBudgetChecking, "30", kToday).id;
  run.ledger.line(split, 1, "10");  // lines signed in their transaction's direction
  run.ledger.line(split, 2, "20");
  run.ledger.withdrawal(kBudgetChecking, "99", kToday.addMonths(-1)).categoryId = 1;  // last month
  EXPECT_EQ(shown(run.figures(kToday)),
            (QStringList{"Food mo -300/-50", "Fun mo 0/-45", "Salary mo 1000/900"}));
}

TEST(BudgetFiguresFor, AWeeklyLeafScalesIntoItsMonthlyParents) {
  Budgets run;
  // March 2025 has 31 days: 70 a week is 310 a month.
  run.categories = {limitedCategory(1, "A:B:C", "-70", BP::oneWeek)};
  run.ledger.withdrawal(kBudgetChecking, "5", QDate(2025, 3, 10)).categoryId = 1;  // Monday of this week
  run.ledger.withdrawal(kBudgetChecking, "6", QDate(2025, 3, 3)).categoryId = 1;   // last week, this month
  EXPECT_EQ(shown(run.figures(kToday)), (QStringList{"A mo -310/-11", "A:B mo -310/-11", "A:B:C wk -70/-5"}));
}

TEST(BudgetFiguresFor, WindowsRunAcrossMonthAndYearEnds) {
  struct Case {
    BP period;
    QDate today;
    QDate in;       // the window's edge, counted
    QDate outside;  // just beyond it, not counted
    const char* budget;
  };
  const Case cases[] = {
      // The week of 31 December 2024 runs Monday 30 December to Sunday 5 January.
      {BP::oneWeek, QDate(2025, 1, 2), QDate(2024, 12, 30), QDate(2024, 12, 29), "-70"},
      {BP::oneWeek, QDate(2024, 12, 31), QDate(2025, 1, 5), QDate(2025, 1, 6), "-70"},
      // The last two-week block of 2025 runs into January.
      {BP::twoWeeks, QDate(2026, 1, 5), QDate(2026, 1, 1), QDate(2025, 12, 31), "-70"},
      {BP::twoWeeks, QDate(2025, 12, 31), QDate(2026, 1, 13), QDate(2026, 1, 14), "-70"},
      // Half months of February 2024, 1-15 and 16-29: 70 × 2 × days ÷ 29.
      {BP::halfMonth, QDate(2024, 2, 15), QDate(2024, 2, 15), QDate(2024, 2, 16), "-72.41379310344827586206"},
      {BP::halfMonth, QDate(2024, 2, 29), QDate(2024, 2, 16), QDate(2024, 3, 1), "-67.58620689655172413793"},
      // Two months from January: November and December; nine: October to June.
      {BP::twoMonths, QDate(2024, 11, 3), QDate(2024, 12, 31), QDate(2025, 1, 1), "-70"},
      {BP::nineMonths, QDate(2025, 10, 1), QDate(2026, 6, 30), QDate(2026, 7, 1), "-70"},
      {BP::threeMonths, QDate(2025, 3, 31), QDate(2025, 1, 1), QDate(2024, 12, 31), "-70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qPrintable(toString(c.period) + u' ' + c.today.toString(Qt::ISODate)));
    Budgets run;
    run.categories = {limitedCategory(1, "Rent", "-70", c.period)};
    run.ledger.withdrawal(kBudgetChecking, "3", c.in).categoryId = 1;
    run.ledger.withdrawal(kBudgetChecking, "100", c.outside).categoryId = 1;
    const BudgetFigures figures = run.figures(c.today);
    ASSERT_EQ(figures.size(), 1U);
    const BudgetFigure& rent = figures.inOrder().front();
    EXPECT_EQ(rent.period, c.period);
    EXPECT_EQ(rent.budget, money(c.budget));
    EXPECT_EQ(rent.actual, money("-3"));
  }
}

TEST(BudgetFiguresFor, MonthAmountsAddToTheirMonthAndRatesConvertTheActuals) {
  Budgets run;
  run.ledger.accounts[0].currencyId = 2;  // euros, at 1.5 dollars
  run.categories = {limitedCategory(1, "Trip", "-100")};
  run.amounts = {monthAmount(1, QDate(2025, 3, 1), "-50"), monthAmount(1, QDate(2025, 4, 1), "-999"),
                 monthAmount(9, QDate(2025, 3, 1), "-7")};  // a category not shown
  run.ledger.withdrawal(kBudgetChecking, "10", kToday).categoryId = 1;
  const std::vector<FxRate> rates{{2, 1, money("1.5"), kToday}};
  BaseConverter converter = BaseConverter::forAccounts(run.ledger.accounts, 1, 1, rates, {});
  const BudgetFigures figures = budgetFiguresFor(run.accountIds, run.categories, converter, run.amounts, kToday,
                                                 run.ledger.splits, run.ledger.transactions);
  EXPECT_EQ(shown(figures), QStringList{"Trip mo -150/-15"});
  EXPECT_TRUE(converter.fallbackCurrencies().empty());
}

TEST(HomeBudgetRows, TheFirstTopLevelBudgetsByNameIgnoringCase) {
  Budgets run;
  const char* names[] = {"hotel", "Car", "apple", "Bills", "gifts", "Drinks", "eggs", "Fuel"};
  qint64 id = 1;
  for (const char* name : names) run.categories.push_back(limitedCategory(id++, name, "-10"));
  run.categories.push_back(limitedCategory(id++, "Car:Tyres", "-5"));   // never a row: a subcategory
  run.categories.push_back(limitedCategory(id++, "Aardvark"));            // no budget
  run.categories.push_back(limitedCategory(id++, ":Loose:End", "-1"));   // an empty first level is top-level
  const BudgetFigures figures = run.figures(kToday);
  QStringList rows;
  for (const BudgetFigure& f : homeBudgetRows(figures)) rows << f.name;
  EXPECT_EQ(rows, (QStringList{":Loose", ":Loose:End", "apple", "Bills", "Car", "Drinks"}));
  rows.clear();
  for (const BudgetFigure& f : homeBudgetRows(figures, 20)) rows << f.name;
  EXPECT_EQ(rows.size(), 10);
  EXPECT_EQ(rows.last(), "hotel");
  EXPECT_TRUE(homeBudgetRows(figures, 0).empty());
}

TEST(HomeBudgetRows, NamesEqualIgnoringCaseKeepCodeUnitOrder) {
  Budgets run;
  run.categories = {limitedCategory(1, "food", "-1"), limitedCategory(2, "Food", "-1"),
                    limitedCategory(3, "FOOD", "-1")};
  QStringList rows;
  for (const BudgetFigure& f : homeBudgetRows(run.figures(kToday))) rows << f.name;
  EXPECT_EQ(rows, (QStringList{"FOOD", "Food", "food"}));
}

}  // namespace
}  // namespace pv
