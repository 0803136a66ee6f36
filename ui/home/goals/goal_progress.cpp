#include "ui/home/goals/goal_progress.h"

#include <algorithm>
#include <cmath>

#include "core/budget_period.h"
#include "database/tables/accounts_table.h"
#include "database/tables/goals_table.h"
#include "reports/balances/account_balances.h"

namespace pv {
namespace {

double clampedProgress(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

double savingsGoalProgress(const Decimal& balance, const Decimal& target) {
  if (target <= Decimal()) return 1;
  return clampedProgress(balance.toDouble() / target.toDouble());
}

double debtPayoffGoalProgress(const Decimal& balance, const Decimal& target) {
  if (target <= Decimal()) return 1;
  return clampedProgress(1 - (-balance.toDouble() / target.toDouble()));
}

double goalProgress(const Decimal& balance, const Decimal& target, GoalType type) {
  return type == GoalType::debtPayoff ? debtPayoffGoalProgress(balance, target) : savingsGoalProgress(balance, target);
}

GoalType goalTypeOf(const Goal& goal) {
  // A stored code beyond int must not wrap onto a known one.
  if (goal.type < 0 || goal.type > 1000) return GoalType::savings;
  return fromCodeOrNull<GoalType>(static_cast<int>(goal.type)).value_or(GoalType::savings);
}

int goalPercent(double progress) { return static_cast<int>(std::round(progress * 100)); }

GoalStatus goalStatus(double progress, const std::optional<QDate>& targetDate, const QDateTime& now) {
  if (progress >= 1) return GoalStatus::achieved;
  // From the start of the target day on, a goal not yet reached is behind.
  if (targetDate.has_value() && targetDate->startOfDay() < now) return GoalStatus::missed;
  return GoalStatus::none;
}

QString goalStatusKey(GoalStatus status) {
  switch (status) {
    case GoalStatus::achieved:
      return QStringLiteral("achieved");
    case GoalStatus::missed:
      return QStringLiteral("missed");
    case GoalStatus::none:
      break;
  }
  return QStringLiteral("none");
}

Decimal goalPageBalance(const Goal& goal, std::span<const Account> accounts, std::span<const AccountBalanceRow> rows) {
  for (const AccountBalanceRow& row : rows) {
    if (row.accountId != goal.linkedAccountId) continue;
    if (goalTypeOf(goal) == GoalType::debtPayoff && row.investmentValue.has_value()) {
      return row.balance - *row.investmentValue;
    }
    return row.balance;
  }
  for (const Account& account : accounts) {
    if (account.id == goal.linkedAccountId) return account.initialBalance;
  }
  return Decimal();
}

GoalAccountAmounts goalAccountAmounts(std::span<const AccountBalanceRow> rows) {
  GoalAccountAmounts amounts;
  for (const AccountBalanceRow& row : rows) {
    amounts.value[row.accountId] = row.balance;
    amounts.cash[row.accountId] = row.investmentValue.has_value() ? row.balance - *row.investmentValue : row.balance;
  }
  return amounts;
}

Decimal goalCardAmount(const Goal& goal, const GoalAccountAmounts& amounts) {
  const std::map<qint64, Decimal>& from = goalTypeOf(goal) == GoalType::debtPayoff ? amounts.cash : amounts.value;
  const auto found = from.find(goal.linkedAccountId);
  return found == from.end() ? Decimal() : found->second;
}

QString budgetGoalsTitle(std::span<const BudgetFigure> rows) {
  const QString plain = QStringLiteral("Budget goals");
  if (rows.empty()) return plain;
  const BudgetPeriod first = rows.front().period;
  if (!std::all_of(rows.begin(), rows.end(), [first](const BudgetFigure& row) { return row.period == first; })) {
    return plain;
  }
  switch (first) {
    case BudgetPeriod::oneWeek:
    case BudgetPeriod::twoWeeks:
      return QStringLiteral("Budget goals — this week");
    case BudgetPeriod::oneMonth:
    case BudgetPeriod::halfMonth:
      return QStringLiteral("Budget goals — this month");
    case BudgetPeriod::twoMonths:
    case BudgetPeriod::threeMonths:
    case BudgetPeriod::fourMonths:
    case BudgetPeriod::sixMonths:
      return QStringLiteral("Budget goals — this quarter");
    case BudgetPeriod::nineMonths:
    case BudgetPeriod::oneYear:
      return QStringLiteral("Budget goals — this year");
  }
  return plain;
}

std::optional<QString> budgetPeriodSuffix(std::span<const BudgetFigure> rows, const BudgetFigure& row) {
  const bool shared = std::all_of(rows.begin(), rows.end(),
                                  [&rows](const BudgetFigure& each) { return each.period == rows.front().period; });
  if (shared || row.period == BudgetPeriod::oneMonth) return std::nullopt;
  return QStringLiteral(" /") + budgetPeriodShortLabel(row.period);
}

}  // namespace pv
