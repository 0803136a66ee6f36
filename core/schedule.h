// The dates of repeating scheduled transactions: the next occurrences after a
// day, the step from one posted occurrence to the next, and every date a
// schedule posts up to a day. Pure functions of dates; safe on any thread.
//
// Occurrence k is computed from the anchor (anchor plus k steps), so clamping
// a month-end never accumulates; only the half-month series of twiceAMonth
// steps from the date before.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <span>

#include "core/enums.h"

namespace pv {

// Stored as its code (position + 1, from 1 to 14) by schedules and the legacy
// edition's files.
enum class FrequencyType {
  oneDay,
  oneWeek,
  twoWeeks,
  oneMonth,
  twiceAMonth,
  quarter,
  oneYear,
  once,
  twoMonths,
  sixMonths,
  fourWeeks,
  fourMonths,
  twoYears,
  threeWeeks,
};

template <>
std::span<const CodedValue<FrequencyType>> codedValues();
// An unknown code reads as oneMonth: such a schedule behaves as monthly.
template <>
FrequencyType fromCode(int code);

// The label the screens show ("Every 2 weeks").
[[nodiscard]] QString frequencyLabel(FrequencyType frequency);
// "FrequencyType." and the value's name.
[[nodiscard]] QString toString(FrequencyType frequency);

// The next occurrence after a date of the half-month series: the 1st goes to
// the 16th, the 15th to the month's last day, the last day to the 15th of
// the next month.
[[nodiscard]] QDate halfMonthStep(QDate date);

// The first `count` occurrences strictly after `after`, ascending. Empty for a
// count below 1. The twiceAMonth series walks from the anchor for at most
// kMaxHalfMonthSteps steps, so far in the past it may return fewer dates.
inline constexpr int kMaxHalfMonthSteps = 24000;
[[nodiscard]] QList<QDate> nextOccurrences(FrequencyType frequency, QDate anchor, QDate after,
                                           int count);

// One step from the occurrence `current` (just posted or skipped).
struct ScheduleAdvance {
  std::optional<qint64> remainingPayments;  // the count left after this step
  std::optional<QDate> nextDate;            // set also when finished, if one exists
  bool finished = false;                    // the schedule ends with `current`

  friend bool operator==(const ScheduleAdvance&, const ScheduleAdvance&) = default;
};

// An absent end date or count means no limit. An occurrence on the end date
// itself is not produced.
[[nodiscard]] ScheduleAdvance advanceSchedule(QDate anchor, std::optional<QDate> endDate,
                                              FrequencyType frequency, QDate current,
                                              std::optional<qint64> remainingPayments);

struct PostingLimits {
  std::optional<qint64> remainingPayments =
      std::nullopt;  // payments left, including the stored next date
  std::optional<QDate> endDate = std::nullopt;
  int limit = 5000;  // most dates returned; audits of posted history pass 20000
};

// Every date the schedule posts up to and including `through`, starting with
// the stored `nextDate`, which is posted whenever it is due.
[[nodiscard]] QList<QDate> scheduledPostingDates(QDate anchor, FrequencyType frequency,
                                                 QDate nextDate, QDate through,
                                                 const PostingLimits& limits = {});

}  // namespace pv
