// Budgets prorated to any range of days: a category's own limit for its
// budget period, and its month-by-month budget amounts. Exact decimal
// arithmetic; a quotient that does not terminate is cut toward zero to
// kBudgetPlaces places, once, after its shares are summed as fractions.
// Pure; safe on any thread.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "core/budget_period.h"
#include "core/decimal.h"
#include "core/period.h"

namespace pv {

inline constexpr int kBudgetPlaces = 20;

// `name` is the full path ("Auto:Fuel"); a zero limit means no own limit.
struct BudgetCategory {
  qint64 id = 0;
  QString name;
  Decimal limit;
  BudgetPeriod period = BudgetPeriod::oneMonth;
};

// The budget amount of a category for one whole month; only the year and
// month of `month` count.
struct BudgetMonthRecord {
  qint64 categoryId = 0;
  QDate month;
  Decimal amount;
};

struct CategoryBudget {
  std::optional<qint64> categoryId;  // absent only in a roll-up without its top category
  QString name;
  Decimal ownBudget;    // the own limit prorated to the range
  Decimal monthBudget;  // the month records prorated to the range
  bool hasOwnLimit = false;
  bool hasMonthRecords = false;

  friend bool operator==(const CategoryBudget&, const CategoryBudget&) = default;
};

// The limit prorated by days: a weekly limit by days ÷ 7 (14 for two weeks),
// the others month by month over each month's days (a half-month limit
// counts twice per month). Zero for a range that ends before it starts.
[[nodiscard]] Decimal scaledOwnLimit(const Decimal& limit, BudgetPeriod period,
                                     const DateRange& range);

// The record's amount for the days of its own month that lie in the range.
[[nodiscard]] Decimal recordBudget(const Decimal& amount, QDate month, const DateRange& range);

// One result per category, in the categories' order.
[[nodiscard]] std::vector<CategoryBudget> categoryBudgets(
    std::span<const BudgetCategory> categories, const DateRange& range,
    std::span<const BudgetMonthRecord> records);

// One entry per top-level name, in order of first appearance, summing every
// budget under it; it carries the top-level category's id once that is seen.
[[nodiscard]] std::vector<CategoryBudget> rolledUpBudgets(std::span<const CategoryBudget> budgets);

// The part before the first ":", or the whole name when that part is empty.
[[nodiscard]] QString topLevelName(const QString& name);

// a as a percentage of b; absent when b is zero.
[[nodiscard]] std::optional<Decimal> budgetShare(const Decimal& a, const Decimal& b);

}  // namespace pv
