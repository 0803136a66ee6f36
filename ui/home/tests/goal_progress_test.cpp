#include "ui/home/goals/goal_progress.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/tests/test_values.h"
#include "database/tables/accounts_table.h"
#include "database/tables/goals_table.h"
#include "reports/balances/account_balances.h"

namespace pv {
namespace {

using testing::dec;

Goal goalOf(qint64 accountId, GoalType type, const char* target = "1000") {
  Goal goal;
  goal.id = 1;
  goal.linkedAccountId = accountId;
  goal.type = code(type);
  goal.targetAmount = dec(target);
  return goal;
}

TEST(GoalProgress, SavingsAndDebtPayoffWithTheirPercentages) {
  struct Case {
    GoalType type;
    const char* balance;
    const char* target;
    double progress;
    int percent;
  };
  const Case cases[] = {
      {GoalType::savings, "250", "1000", 0.25, 25},
      {GoalType::savings, "1000", "1000", 1, 100},
      {GoalType::savings, "1500", "1000", 1, 100},
      {GoalType::savings, "-40", "1000", 0, 0},
      {GoalType::savings, "996", "1000", 0.996, 100},  // shown as 100 but not reached
      {GoalType::savings, "125", "1000", 0.125, 13},   // a half goes up
      {GoalType::savings, "5", "0", 1, 100},
      {GoalType::debtPayoff, "-1000", "1000", 0, 0},
      {GoalType::debtPayoff, "-250", "1000", 0.75, 75},
      {GoalType::debtPayoff, "-800", "1000", 0.2, 20},
      {GoalType::debtPayoff, "0", "1000", 1, 100},
      {GoalType::debtPayoff, "30", "1000", 1, 100},
      {GoalType::debtPayoff, "-1200", "1000", 0, 0},
      {GoalType::debtPayoff, "-5", "-1", 1, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << enumName(c.type) << " " << c.balance << " of " << c.target);
    const double progress = goalProgress(dec(c.balance), dec(c.target), c.type);
    EXPECT_DOUBLE_EQ(progress, c.progress);
    EXPECT_EQ(goalPercent(progress), c.percent);
  }
  EXPECT_EQ(goalStatus(0.996, std::nullopt, QDateTime::currentDateTime()), GoalStatus::none);
}

TEST(GoalProgress, AnUnknownKindCountsAsSavings) {
  for (const qint64 stored : {qint64{0}, qint64{7}, qint64{-1}, (qint64{1} << 32) + 2}) {
    SCOPED_TRACE(stored);
    Goal goal = goalOf(1, GoalType::savings);
    goal.type = stored;
    EXPECT_EQ(goalTypeOf(goal), GoalType::savings);
  }
  EXPECT_EQ(goalTypeOf(goalOf(1, GoalType::debtPayoff)), GoalType::debtPayoff);
}

TEST(GoalStatusTest, BehindFromTheStartOfTheTargetDay) {
  const QDateTime now(QDate(2026, 3, 15), QTime(0, 0, 1));
  const QDate today(2026, 3, 15);
  struct Case {
    double progress;
    std::optional<QDate> target;
    GoalStatus status;
  };
  const Case cases[] = {
      {0.5, today, GoalStatus::missed},
      {0.5, today.addDays(1), GoalStatus::none},
      {0.5, std::nullopt, GoalStatus::none},
      {1, today.addDays(-30), GoalStatus::achieved},
      {0.99, today.addDays(-1), GoalStatus::missed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.progress << " " << (c.target ? c.target->toString().toStdString() : "none"));
    EXPECT_EQ(goalStatus(c.progress, c.target, now), c.status);
  }
  // At the very moment the target day starts it is not yet behind.
  EXPECT_EQ(goalStatus(0.5, today, today.startOfDay()), GoalStatus::none);
  EXPECT_EQ(goalStatusKey(GoalStatus::missed), QStringLiteral("missed"));
}

TEST(GoalBalances, HoldingsCountForSavingsOnlyAndAMissingAccountIsZero) {
  Account investing;
  investing.id = 3;
  investing.initialBalance = dec("7");
  AccountBalanceRow row;
  row.accountId = 3;
  row.balance = dec("1500");  // 1000 cash and 500 of holdings
  row.investmentValue = dec("500");
  AccountBalanceRow plain;
  plain.accountId = 4;
  plain.balance = dec("-250");
  const std::vector<Account> accounts{investing};
  const std::vector<AccountBalanceRow> rows{row, plain};

  EXPECT_EQ(goalPageBalance(goalOf(3, GoalType::savings), accounts, rows), dec("1500"));
  EXPECT_EQ(goalPageBalance(goalOf(3, GoalType::debtPayoff), accounts, rows), dec("1000"));
  EXPECT_EQ(goalPageBalance(goalOf(4, GoalType::debtPayoff), accounts, rows), dec("-250"));
  // No row: the opening balance of a listed account, else zero.
  EXPECT_EQ(goalPageBalance(goalOf(3, GoalType::savings), accounts, {}), dec("7"));
  EXPECT_EQ(goalPageBalance(goalOf(9, GoalType::savings), accounts, rows), Decimal());

  const GoalAccountAmounts amounts = goalAccountAmounts(rows);
  EXPECT_EQ(goalCardAmount(goalOf(3, GoalType::savings), amounts), dec("1500"));
  EXPECT_EQ(goalCardAmount(goalOf(3, GoalType::debtPayoff), amounts), dec("1000"));
  EXPECT_EQ(goalCardAmount(goalOf(4, GoalType::savings), amounts), dec("-250"));
  Goal unknown = goalOf(3, GoalType::savings);
  unknown.type = 42;
  EXPECT_EQ(goalCardAmount(unknown, amounts), dec("1500"));
  // Another portfolio's account is not in the maps: a savings goal at 0 %,
  // a debt paid off.
  const Decimal elsewhere = goalCardAmount(goalOf(9, GoalType::savings), amounts);
  EXPECT_EQ(elsewhere, Decimal());
  EXPECT_EQ(goalProgress(elsewhere, dec("1000"), GoalType::savings), 0);
  EXPECT_EQ(goalProgress(elsewhere, dec("1000"), GoalType::debtPayoff), 1);
}

BudgetFigure budget(const char* name, BudgetPeriod period) {
  return BudgetFigure{QString::fromLatin1(name), period, dec("-100"), dec("-50")};
}

TEST(BudgetGoalsTitle, NamesTheSharedPeriodAndSuffixesTheOthers) {
  struct Case {
    std::vector<BudgetPeriod> periods;
    const char* title;
  };
  using BP = BudgetPeriod;
  const Case cases[] = {
      {{BP::oneWeek}, "Budget goals — this week"},
      {{BP::twoWeeks, BP::twoWeeks}, "Budget goals — this week"},
      {{BP::oneMonth}, "Budget goals — this month"},
      {{BP::halfMonth}, "Budget goals — this month"},
      {{BP::twoMonths, BP::twoMonths}, "Budget goals — this quarter"},
      {{BP::threeMonths}, "Budget goals — this quarter"},
      {{BP::fourMonths}, "Budget goals — this quarter"},
      {{BP::sixMonths}, "Budget goals — this quarter"},
      {{BP::nineMonths}, "Budget goals — this year"},
      {{BP::oneYear}, "Budget goals — this year"},
      {{BP::oneMonth, BP::oneWeek}, "Budget goals"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    std::vector<BudgetFigure> rows;
    for (const BudgetPeriod period : c.periods) rows.push_back(budget("Food", period));
    EXPECT_EQ(budgetGoalsTitle(rows), QString::fromUtf8(c.title));
    if (c.periods.size() == 1 || c.periods.front() == c.periods.back()) {
      for (const BudgetFigure& row : rows) EXPECT_EQ(budgetPeriodSuffix(rows, row), std::nullopt);
    }
  }
  // Mixed: the month has no suffix, the week its short label.
  const std::vector<BudgetFigure> mixed{budget("Auto", BP::oneMonth), budget("Food", BP::oneWeek),
                                        budget("Fun", BP::oneYear)};
  EXPECT_EQ(budgetPeriodSuffix(mixed, mixed[0]), std::nullopt);
  EXPECT_EQ(budgetPeriodSuffix(mixed, mixed[1]), std::optional<QString>(QStringLiteral(" /") +
                                                                         budgetPeriodShortLabel(BP::oneWeek)));
  EXPECT_EQ(budgetPeriodSuffix(mixed, mixed[2]), std::optional<QString>(QStringLiteral(" /") +
                                                                         budgetPeriodShortLabel(BP::oneYear)));
}

}  // namespace
}  // namespace pv
