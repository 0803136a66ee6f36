#include "schedule/state/schedule_occurrence_cache.h"

#include <QDateTime>
#include <QList>
#include <QTime>

#include <algorithm>
#include <set>

#include "app/state/state_container.h"
#include "core/enums.h"
#include "core/schedule.h"

namespace pv {
namespace {

// Months of slack walked past the day asked for, so that paging forward a
// few months reuses the walk.
constexpr int kHorizonMonths = 3;

QString midnightMillis(QDate day) {
  return QString::number(QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch());
}

// Year, month + `months`, day, with a day past the month's end running on
// into the next month (31 March + 3 gives 1 July).
QDate normalisedMonthsLater(QDate day, int months) {
  const int index = day.year() * 12 + (day.month() - 1) + months;
  return QDate(index / 12, index % 12 + 1, 1).addDays(day.day() - 1);
}

}  // namespace

QString scheduleRecurrenceSignature(const ScheduledTransaction& schedule) {
  return QStringList{midnightMillis(schedule.nextDate), midnightMillis(schedule.anchorDate),
                     QString::number(schedule.frequencyCode),
                     schedule.remainingPayments ? QString::number(*schedule.remainingPayments) : QStringLiteral("null"),
                     schedule.endDate ? midnightMillis(*schedule.endDate) : QString()}
      .join(QLatin1Char('|'));
}

const std::vector<QDate>& ScheduleOccurrenceCache::datesUntil(const ScheduledTransaction& schedule, QDate day) {
  const RecurrenceKey key{schedule.nextDate, schedule.anchorDate, schedule.frequencyCode, schedule.remainingPayments,
                          schedule.endDate};
  const auto cached = byId_.find(schedule.id);
  if (cached != byId_.end() && cached->second.key == key && cached->second.horizon >= day) {
    return cached->second.dates;
  }
  const QDate horizon = normalisedMonthsLater(day, kHorizonMonths);
  const QList<QDate> dates = scheduledPostingDates(
      schedule.anchorDate, fromCode<FrequencyType>(static_cast<int>(schedule.frequencyCode)), schedule.nextDate,
      horizon, PostingLimits{.remainingPayments = schedule.remainingPayments, .endDate = schedule.endDate});
  ++walks_;
  Walk& walk = byId_[schedule.id];
  walk = Walk{.key = key, .horizon = horizon, .dates = std::vector<QDate>(dates.begin(), dates.end())};
  return walk.dates;
}

std::map<QDate, std::vector<CalendarEntry>> ScheduleOccurrenceCache::byDay(
    const std::vector<ScheduledTransaction>& schedules, QDate first, QDate last, ScheduleAmountSource* source,
    QDate today) {
  std::map<QDate, std::vector<CalendarEntry>> out;
  std::set<qint64> noted;
  for (const ScheduledTransaction& schedule : schedules) {
    if (schedule.deletedAt) continue;
    noted.insert(schedule.id);
    for (const QDate& date : datesUntil(schedule, last)) {
      if (date < first) continue;
      if (date > last) break;
      out[date].push_back(CalendarEntry{.schedule = schedule,
                                        .isNextDate = date == schedule.nextDate,
                                        .beforeToday = date < today,
                                        .amounts = scheduleAmountOn(schedule, date, source)});
    }
  }
  std::erase_if(byId_, [&noted](const auto& walk) { return !noted.contains(walk.first); });
  for (auto& [date, entries] : out) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const CalendarEntry& a, const CalendarEntry& b) { return a.schedule.id < b.schedule.id; });
  }
  return out;
}

QDate monthOf(QDate date) { return QDate(date.year(), date.month(), 1); }

QDate calendarFirstMonth(const std::vector<ScheduledTransaction>& schedules, QDate today) {
  QDate earliest = monthOf(today);
  for (const ScheduledTransaction& schedule : schedules) {
    if (!schedule.deletedAt) earliest = std::min(earliest, monthOf(schedule.nextDate));
  }
  return earliest;
}

QDate calendarLastMonth(QDate today) { return monthOf(today).addMonths(60); }

std::vector<QDate> calendarGridDays(QDate firstOfMonth, int firstWeekday) {
  const int weekday = firstOfMonth.dayOfWeek() % 7;  // Sunday 0 through Saturday 6
  const int leading = ((weekday - firstWeekday) % 7 + 7) % 7;
  std::vector<QDate> days;
  days.reserve(42);
  for (int i = 0; i < 42; ++i) days.push_back(firstOfMonth.addDays(i - leading));
  return days;
}

QDate sameDayInMonth(QDate date, int months) {
  const QDate target = monthOf(date).addMonths(months);
  return QDate(target.year(), target.month(), std::min(date.day(), target.daysInMonth()));
}

bool calendarHolds(QDate day, QDate firstMonth, QDate lastMonth) {
  return day >= firstMonth && day < monthOf(lastMonth).addMonths(1);
}

const ComputedProvider<std::shared_ptr<ScheduleOccurrenceCache>> scheduleOccurrenceCacheProvider(
    QStringLiteral("scheduleOccurrenceCacheProvider"), [](Ref&) { return std::make_shared<ScheduleOccurrenceCache>(); });

}  // namespace pv
