// How far a goal has come, and the budget goals card's title and period
// suffixes. Amounts stay exact decimals; doubles only to divide. Pure; safe
// on any thread.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>

#include "core/budget_figures.h"
#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

struct Account;
struct AccountBalanceRow;
struct Goal;

// balance / target within 0 to 1; 1 when the target is zero or less.
[[nodiscard]] double savingsGoalProgress(const Decimal& balance, const Decimal& target);
// 1 - (-balance / target) within 0 to 1: what is left of the debt owed at
// the start; 1 when the target is zero or less.
[[nodiscard]] double debtPayoffGoalProgress(const Decimal& balance, const Decimal& target);
[[nodiscard]] double goalProgress(const Decimal& balance, const Decimal& target, GoalType type);

// The goal's kind; an unknown stored code counts as savings.
[[nodiscard]] GoalType goalTypeOf(const Goal& goal);

// progress × 100 to the nearest whole number, halves away from zero.
[[nodiscard]] int goalPercent(double progress);

enum class GoalStatus { none, achieved, missed };
// Achieved at 1 or more; missed when not achieved and the target day's local
// midnight is before `now`.
[[nodiscard]] GoalStatus goalStatus(double progress, const std::optional<QDate>& targetDate, const QDateTime& now);
// "achieved", "missed" or "none": the progress line's select keys.
[[nodiscard]] QString goalStatusKey(GoalStatus status);

// The goals page's balance of the goal's account: the row's balance for a
// savings goal, less the holdings value for a debt-payoff goal; without a
// row the account's opening balance when it is one of `accounts`, else zero.
[[nodiscard]] Decimal goalPageBalance(const Goal& goal, std::span<const Account> accounts,
                                      std::span<const AccountBalanceRow> rows);

// The card's two maps by account id: the value (holdings included) and the
// cash (the value less the holdings).
struct GoalAccountAmounts {
  std::map<qint64, Decimal> value{};
  std::map<qint64, Decimal> cash{};
  friend bool operator==(const GoalAccountAmounts&, const GoalAccountAmounts&) = default;
};
[[nodiscard]] GoalAccountAmounts goalAccountAmounts(std::span<const AccountBalanceRow> rows);
// The card's current amount: the cash for a debt-payoff goal, else the
// value; zero for an account that is not in the maps.
[[nodiscard]] Decimal goalCardAmount(const Goal& goal, const GoalAccountAmounts& amounts);

// "Budget goals — this week" (… month, quarter, year) when every row has
// the first row's period, else "Budget goals".
[[nodiscard]] QString budgetGoalsTitle(std::span<const BudgetFigure> rows);
// None when every row shares one period or the row's period is one month;
// otherwise " /" and the period's short label.
[[nodiscard]] std::optional<QString> budgetPeriodSuffix(std::span<const BudgetFigure> rows, const BudgetFigure& row);

}  // namespace pv
