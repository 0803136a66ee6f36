#include "core/schedule.h"

#include <algorithm>
#include <limits>

#include "core/period.h"

namespace pv {

namespace {

using FT = FrequencyType;

constexpr CodedValue<FT> kFrequencyCodes[] = {
    {FT::oneDay, 1, "oneDay"},           {FT::oneWeek, 2, "oneWeek"},
    {FT::twoWeeks, 3, "twoWeeks"},       {FT::oneMonth, 4, "oneMonth"},
    {FT::twiceAMonth, 5, "twiceAMonth"}, {FT::quarter, 6, "quarter"},
    {FT::oneYear, 7, "oneYear"},         {FT::once, 8, "once"},
    {FT::twoMonths, 9, "twoMonths"},     {FT::sixMonths, 10, "sixMonths"},
    {FT::fourWeeks, 11, "fourWeeks"},    {FT::fourMonths, 12, "fourMonths"},
    {FT::twoYears, 13, "twoYears"},      {FT::threeWeeks, 14, "threeWeeks"},
};

constexpr const char* kFrequencyLabels[] = {
    "Daily",         "Weekly",         "Every 2 weeks", "Monthly",        "Twice a month",
    "Quarterly",     "Yearly",         "Once",          "Every 2 months", "Every 6 months",
    "Every 4 weeks", "Every 4 months", "Every 2 years", "Every 3 weeks",
};

// A series steps by whole days or by whole months; the other two kinds
// (once, twiceAMonth) are handled on their own.
struct FrequencyStep {
  bool inMonths;
  qint64 size;
};

std::optional<FrequencyStep> stepOf(FrequencyType frequency) {
  switch (frequency) {
    case FT::oneDay:
      return FrequencyStep{false, 1};
    case FT::oneWeek:
      return FrequencyStep{false, 7};
    case FT::twoWeeks:
      return FrequencyStep{false, 14};
    case FT::threeWeeks:
      return FrequencyStep{false, 21};
    case FT::fourWeeks:
      return FrequencyStep{false, 28};
    case FT::oneMonth:
      return FrequencyStep{true, 1};
    case FT::twoMonths:
      return FrequencyStep{true, 2};
    case FT::quarter:
      return FrequencyStep{true, 3};
    case FT::fourMonths:
      return FrequencyStep{true, 4};
    case FT::sixMonths:
      return FrequencyStep{true, 6};
    case FT::oneYear:
      return FrequencyStep{true, 12};
    case FT::twoYears:
      return FrequencyStep{true, 24};
    case FT::once:
    case FT::twiceAMonth:
      break;
  }
  return std::nullopt;
}

// The day is clamped to the target month's length (31 January + 1 month is
// the last day of February).
QDate addMonths(QDate date, qint64 months) {
  const QDate first = dateFromParts(yearOf(date), date.month() + months, 1);
  return first.addDays(std::min(date.day(), first.daysInMonth()) - 1);
}

QDate occurrence(QDate anchor, FrequencyStep step, qint64 k) {
  return step.inMonths ? addMonths(anchor, k * step.size) : anchor.addDays(k * step.size);
}

}  // namespace

template <>
std::span<const CodedValue<FrequencyType>> codedValues() {
  return kFrequencyCodes;
}

template <>
FrequencyType fromCode(int code) {
  return fromCodeOr(code, FT::oneMonth);
}

QString frequencyLabel(FrequencyType frequency) {
  return QString::fromLatin1(kFrequencyLabels[static_cast<std::size_t>(frequency)]);
}

QString toString(FrequencyType frequency) {
  const std::string_view name = enumName(frequency);
  return QStringLiteral("FrequencyType.") +
         QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QDate halfMonthStep(QDate date) {
  const int day = date.day();
  const int length = date.daysInMonth();
  if (day <= 14 || day == length) return date.addDays(15);
  return date.addDays(length - 15);
}

QList<QDate> nextOccurrences(FrequencyType frequency, QDate anchor, QDate after, int count) {
  QList<QDate> dates;
  if (count < 1) return dates;
  if (frequency == FT::once) {
    if (anchor > after) dates.append(anchor);
    return dates;
  }
  if (frequency == FT::twiceAMonth) {
    QDate t = anchor;
    for (int i = 0; i < kMaxHalfMonthSteps && dates.size() < count; ++i) {
      if (t > after) dates.append(t);
      t = halfMonthStep(t);
    }
    return dates;
  }

  // Jump near `after` by arithmetic, then settle on the first occurrence
  // after it: a schedule anchored decades ago costs a few date builds.
  const FrequencyStep step = *stepOf(frequency);
  qint64 k = 0;
  if (step.inMonths) {
    const qint64 months = (yearOf(after) - yearOf(anchor)) * 12 + after.month() - anchor.month();
    k = std::max<qint64>(months, 0) / step.size;
  } else if (after >= anchor) {
    k = anchor.daysTo(after) / step.size + 1;
  }
  while (k > 0 && occurrence(anchor, step, k - 1) > after) --k;
  // A series that runs off the calendar (an invalid date) simply ends.
  QDate next = occurrence(anchor, step, k);
  while (next.isValid() && next <= after) next = occurrence(anchor, step, ++k);
  while (next.isValid() && dates.size() < count) {
    dates.append(next);
    next = occurrence(anchor, step, ++k);
  }
  return dates;
}

ScheduleAdvance advanceSchedule(QDate anchor, std::optional<QDate> endDate, FrequencyType frequency,
                                QDate current, std::optional<qint64> remainingPayments) {
  ScheduleAdvance result;
  if (remainingPayments) {
    // The lowest count is already finished; keep it rather than overflow.
    result.remainingPayments = *remainingPayments == std::numeric_limits<qint64>::min()
                                   ? *remainingPayments
                                   : *remainingPayments - 1;
  }
  if (frequency == FT::twiceAMonth) {
    result.nextDate = halfMonthStep(current);
  } else {
    const QList<QDate> next = nextOccurrences(frequency, anchor, current, 1);
    if (!next.isEmpty()) result.nextDate = next.first();
  }
  result.finished = frequency == FT::once ||
                    (result.remainingPayments && *result.remainingPayments < 1) ||
                    !result.nextDate || (endDate && !(*result.nextDate < *endDate));
  return result;
}

QList<QDate> scheduledPostingDates(QDate anchor, FrequencyType frequency, QDate nextDate,
                                   QDate through, const PostingLimits& limits) {
  QList<QDate> dates;
  QDate current = nextDate;
  std::optional<qint64> remaining = limits.remainingPayments;
  for (int i = 0; i < limits.limit && current <= through; ++i) {
    dates.append(current);
    const ScheduleAdvance step =
        advanceSchedule(anchor, limits.endDate, frequency, current, remaining);
    if (step.finished) break;
    current = *step.nextDate;
    remaining = step.remainingPayments;
  }
  return dates;
}

}  // namespace pv
