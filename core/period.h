// Reporting periods ("Current Quarter", "Previous Fiscal Year", two custom
// dates) and the inclusive day ranges they mean on a given day. Pure values
// and functions: the caller passes today's local date; safe on any thread.
//
// Dates are calendar dates (QDate). Years are counted astronomically in the
// date arithmetic (1 BCE is year 0), so building a date from parts runs on
// through the proleptic Gregorian calendar in both directions.
#pragma once

#include <QDate>
#include <QString>
#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "core/enums.h"

class QStringView;

namespace pv {

// The date of year, month and day with out-of-range parts carried the way the
// calendar counts on: month 13 is January of the next year, month 0 December
// of the year before, day 0 the last day of the month before, 31 February
// 3 March in a common year. Invalid (QDate()) only beyond ten million years.
[[nodiscard]] QDate dateFromParts(qint64 year, qint64 month, qint64 day);

// The astronomical year of a valid date (QDate calls 1 BCE year -1; this is 0).
[[nodiscard]] qint64 yearOf(QDate date);

// The day form of stored periods and range texts: the year in plain digits,
// "-", two-digit month, "-", two-digit day (2024-03-07, 987-01-05).
[[nodiscard]] QString dayText(QDate date);

// An inclusive range of days. Neither ordered nor checked: a range that ends
// before it starts exists and contains no day.
class DateRange {
 public:
  DateRange(QDate start, QDate end) : start_(start), end_(end) {}

  [[nodiscard]] QDate start() const { return start_; }
  [[nodiscard]] QDate end() const { return end_; }

  [[nodiscard]] bool contains(QDate day) const { return day >= start_ && day <= end_; }
  // Calendar days from start to end, plus one; zero or less when inverted.
  [[nodiscard]] qint64 numberOfDays() const { return start_.daysTo(end_) + 1; }
  // Calendar months touched, whatever the days (31 Jan..1 Feb is 2).
  [[nodiscard]] qint64 numberOfMonths() const;
  // "2024-01-01..2024-03-31".
  [[nodiscard]] QString toString() const;

  friend bool operator==(const DateRange&, const DateRange&) = default;

 private:
  QDate start_;
  QDate end_;
};

void PrintTo(const DateRange& range, std::ostream* os);

// The choice lists show the types in this order; the code is the position.
enum class PeriodType {
  customDates,
  today,
  currentWeek,
  previousWeek,
  currentMonth,
  previousMonth,
  last30Days,
  currentQuarter,
  previousQuarter,
  currentYear,
  previousYear,
  monthToDate,
  quarterToDate,
  yearToDate,
  allToDate,
  allDates,
  last12Months,
  currentFiscalYear,
  previousFiscalYear,
};

template <>
std::span<const CodedValue<PeriodType>> codedValues();

// The stored token ("CURRENT_QUARTER") and the label the screens show.
[[nodiscard]] QString periodToken(PeriodType type);
[[nodiscard]] QString periodLabel(PeriodType type);
// The type whose token equals `token` exactly; anything else is currentYear.
[[nodiscard]] PeriodType periodTypeFromToken(QStringView token);
// Months a period of this type spans, for per-month averages; absent for the
// open-ended and custom types.
[[nodiscard]] std::optional<int> averageMonths(PeriodType type, QDate today);

// What a period may need besides today. The fiscal year starts on day
// `fiscalDay` of month `fiscalMonth` (normalised as dateFromParts does).
struct PeriodContext {
  std::optional<QDate> firstTxDate = std::nullopt;  // the document's earliest transaction date
  std::optional<QDate> lastTxDate = std::nullopt;   // and its latest
  int fiscalMonth = 1;
  int fiscalDay = 1;
};

class Period {
 public:
  explicit Period(PeriodType type, std::optional<QDate> customStart = std::nullopt,
                  std::optional<QDate> customEnd = std::nullopt)
      : type_(type), customStart_(customStart), customEnd_(customEnd) {}

  [[nodiscard]] PeriodType type() const { return type_; }
  [[nodiscard]] std::optional<QDate> customStart() const { return customStart_; }
  [[nodiscard]] std::optional<QDate> customEnd() const { return customEnd_; }

  [[nodiscard]] DateRange resolve(QDate today, const PeriodContext& context = {}) const;

  // The stored text: the token, or "CUSTOM_DATES|start|end" with each date in
  // the day form or empty when absent.
  [[nodiscard]] QString serialize() const;
  // Never fails: unreadable dates are absent, unknown tokens give currentYear.
  [[nodiscard]] static Period parse(QStringView text);

  friend bool operator==(const Period&, const Period&) = default;

 private:
  PeriodType type_;
  std::optional<QDate> customStart_;
  std::optional<QDate> customEnd_;
};

}  // namespace pv
