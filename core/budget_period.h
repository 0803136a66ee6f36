// The period a category's budget limit is set for, and the budget window of
// each period around a day. Pure; safe on any thread.
#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <span>

#include "core/enums.h"
#include "core/period.h"

namespace pv {

// Stored as its code (position + 1, from 1 to 10) in a category's budget
// period column.
enum class BudgetPeriod {
  oneWeek,
  twoWeeks,
  oneMonth,
  twoMonths,
  threeMonths,
  fourMonths,
  sixMonths,
  nineMonths,
  oneYear,
  halfMonth,
};

template <>
std::span<const CodedValue<BudgetPeriod>> codedValues();
// An unknown code reads as oneMonth.
template <>
BudgetPeriod fromCode(int code);
// The stored column may be NULL, which also means monthly.
[[nodiscard]] BudgetPeriod budgetPeriodOf(std::optional<int> code);

// "Every 2 weeks" and "2wk".
[[nodiscard]] QString budgetPeriodLabel(BudgetPeriod period);
[[nodiscard]] QString budgetPeriodShortLabel(BudgetPeriod period);
// "BudgetPeriod." and the value's name.
[[nodiscard]] QString toString(BudgetPeriod period);

// The budget window of the period that holds `today`: Monday to Sunday, the
// two-week block counted from 1 January (the last one runs into January),
// the 1st to 15th or 16th to the month's end, or the n-month block counted
// from January (nine months: January to September, then October to June).
[[nodiscard]] DateRange currentWindow(BudgetPeriod period, QDate today);

}  // namespace pv
