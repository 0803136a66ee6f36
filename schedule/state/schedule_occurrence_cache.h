// The schedule calendar's occurrences per day, with each schedule's walked
// dates kept until its recurrence changes or a grid reaches past them, and
// the calendar's month arithmetic. Pure; the cache is one object of the
// state graph, used on the UI thread.
#pragma once

#include <QDate>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/tables/scheduled_transactions_table.h"

namespace pv {

// One occurrence of one schedule on one calendar day.
struct CalendarEntry {
  ScheduledTransaction schedule{};
  bool isNextDate = false;   // the day is the schedule's next date
  bool beforeToday = false;  // the day is earlier than today
  ScheduleWorkedOut amounts{};
};

class ScheduleOccurrenceCache {
 public:
  // The occurrences of the live schedules from `first` through `last`, by
  // day, each day's entries by schedule id; days without any are absent.
  // Formula amounts come from `source` (not calculable without one). Walks
  // of schedules missing from `schedules` are dropped.
  [[nodiscard]] std::map<QDate, std::vector<CalendarEntry>> byDay(const std::vector<ScheduledTransaction>& schedules,
                                                                  QDate first, QDate last,
                                                                  ScheduleAmountSource* source, QDate today);

  // How many walks of a recurrence the cache has made so far.
  [[nodiscard]] int walks() const noexcept { return walks_; }

 private:
  // The fields the signature is made of, compared as they are: equal keys
  // give equal signatures, without building the text on every draw.
  struct RecurrenceKey {
    QDate nextDate;
    QDate anchorDate;
    qint64 frequencyCode = 0;
    std::optional<qint64> remainingPayments;
    std::optional<QDate> endDate;
    friend bool operator==(const RecurrenceKey&, const RecurrenceKey&) = default;
  };
  struct Walk {
    RecurrenceKey key;
    QDate horizon;
    std::vector<QDate> dates;
  };
  [[nodiscard]] const std::vector<QDate>& datesUntil(const ScheduledTransaction& schedule, QDate day);

  std::map<qint64, Walk> byId_;
  int walks_ = 0;
};

// The recurrence fields of a schedule as one text: the epoch milliseconds of
// the local midnights of its next and anchor dates, its frequency code, its
// payments left ("null" without) and the milliseconds of its end date's
// local midnight (nothing without), joined by "|".
[[nodiscard]] QString scheduleRecurrenceSignature(const ScheduledTransaction& schedule);

// The first day of the date's month.
[[nodiscard]] QDate monthOf(QDate date);
// The earliest of today's month and the months of the live schedules' next dates.
[[nodiscard]] QDate calendarFirstMonth(const std::vector<ScheduledTransaction>& schedules, QDate today);
// The first day of the month 60 months after today's.
[[nodiscard]] QDate calendarLastMonth(QDate today);
// The 42 days of the month's grid, from the first weekday (0 Sunday through
// 6 Saturday) on or before the 1st.
[[nodiscard]] std::vector<QDate> calendarGridDays(QDate firstOfMonth, int firstWeekday);
// The same day number `months` away (negative: back), or that month's last
// day when it is shorter.
[[nodiscard]] QDate sameDayInMonth(QDate date, int months);
// Not before the first month's 1st and before the 1st after the last month.
[[nodiscard]] bool calendarHolds(QDate day, QDate firstMonth, QDate lastMonth);

// The one cache of the application, made empty on first use.
extern const ComputedProvider<std::shared_ptr<ScheduleOccurrenceCache>> scheduleOccurrenceCacheProvider;

}  // namespace pv
