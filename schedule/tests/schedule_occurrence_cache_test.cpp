#include "app/state/state_container.h"
#include "schedule/state/schedule_occurrence_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTime>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_values.h"
#include "schedule/state/schedule_state.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

// The process's local zone for the life of the object.
class LocalZone {
 public:
  explicit LocalZone(const char* zone) : previous_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~LocalZone() {
    if (had_) {
      qputenv("TZ", previous_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

 private:
  QByteArray previous_;
  bool had_;
};

ScheduledTransaction monthlySchedule(qint64 id, const char* next) {
  return ScheduledTransaction{.id = id, .accountId = 1, .type = code(TransactionType::withdrawal),
                              .amount = dec("10"), .frequencyCode = code(FrequencyType::oneMonth),
                              .anchorDate = day(next), .nextDate = day(next)};
}

// Re-walk cases: a first draw of January to February 2025, then a change, then
// a second draw, and whether that second draw walked again.
TEST(ScheduleOccurrenceCache, WalksAgainOnlyWhenTheRecurrenceChangesOrTheGridPassesTheHorizon) {
  struct Case {
    const char* name;
    std::function<void(ScheduledTransaction&)> change;
    int monthsForward;
    bool walksAgain;
  };
  const Case cases[] = {
      {"nothing", [](ScheduledTransaction&) {}, 0, false},
      {"the amount", [](ScheduledTransaction& s) { s.amount = dec("99"); }, 0, false},
      {"the payee", [](ScheduledTransaction& s) { s.payeeId = 7; }, 0, false},
      {"the frequency", [](ScheduledTransaction& s) { s.frequencyCode = code(FrequencyType::oneWeek); }, 0, true},
      {"the next date", [](ScheduledTransaction& s) { s.nextDate = day("2025-01-20"); }, 0, true},
      {"the start date", [](ScheduledTransaction& s) { s.anchorDate = day("2024-12-15"); }, 0, true},
      {"the payments left", [](ScheduledTransaction& s) { s.remainingPayments = 3; }, 0, true},
      {"the end date", [](ScheduledTransaction& s) { s.endDate = day("2025-06-15"); }, 0, true},
      {"a month forward", [](ScheduledTransaction&) {}, 1, false},
      {"four months forward", [](ScheduledTransaction&) {}, 4, true},
  };
  for (const char* zone : {"UTC", "America/New_York"}) {
  const LocalZone local(zone);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(zone) + ": " + c.name);
    ScheduleOccurrenceCache cache;
    ScheduledTransaction schedule = monthlySchedule(1, "2025-01-15");
    (void)cache.byDay({schedule}, day("2024-12-29"), day("2025-02-08"), nullptr, day("2025-01-10"));
    ASSERT_EQ(cache.walks(), 1);
    c.change(schedule);
    const QDate first = sameDayInMonth(day("2024-12-29"), c.monthsForward);
    const QDate last = sameDayInMonth(day("2025-02-08"), c.monthsForward);
    (void)cache.byDay({schedule}, first, last, nullptr, day("2025-01-10"));
    EXPECT_EQ(cache.walks(), c.walksAgain ? 2 : 1);
  }
  }
}

TEST(ScheduleOccurrenceCache, EntriesByDayAndScheduleIdWithTheirFlagsAndAmounts) {
  ScheduledTransaction later = monthlySchedule(9, "2025-01-15");
  ScheduledTransaction earlier = monthlySchedule(2, "2025-01-15");
  earlier.amountExpression = QStringLiteral(R"(Balance("Cash"))");
  ScheduledTransaction deleted = monthlySchedule(5, "2025-01-15");
  deleted.deletedAt = StoredMoment(1);
  ScheduleOccurrenceCache cache;
  const auto days =
      cache.byDay({later, earlier, deleted}, day("2025-01-01"), day("2025-02-28"), nullptr, day("2025-02-01"));
  ASSERT_EQ(days.size(), 2U);
  const std::vector<CalendarEntry>& january = days.at(day("2025-01-15"));
  ASSERT_EQ(january.size(), 2U) << "the deleted schedule shows nothing";
  EXPECT_EQ(january[0].schedule.id, 2);
  EXPECT_EQ(january[1].schedule.id, 9);
  EXPECT_TRUE(january[0].isNextDate && january[0].beforeToday);
  EXPECT_EQ(january[0].amounts, ScheduleWorkedOut::notCalculable()) << "a formula without a source";
  EXPECT_EQ(january[1].amounts.amount, dec("10"));
  EXPECT_FALSE(january[1].amounts.fromFormula);
  const CalendarEntry& february = days.at(day("2025-02-15")).at(1);
  EXPECT_FALSE(february.isNextDate || february.beforeToday);

  // A schedule that left the list loses its walk: it is walked afresh.
  (void)cache.byDay({later}, day("2025-01-01"), day("2025-02-28"), nullptr, day("2025-02-01"));
  const int before = cache.walks();
  (void)cache.byDay({later, earlier}, day("2025-01-01"), day("2025-02-28"), nullptr, day("2025-02-01"));
  EXPECT_EQ(cache.walks(), before + 1);
}

TEST(ScheduleCalendar, MonthArithmetic) {
  EXPECT_EQ(sameDayInMonth(day("2025-01-31"), 1), day("2025-02-28"));
  EXPECT_EQ(sameDayInMonth(day("2024-01-31"), 1), day("2024-02-29"));
  EXPECT_EQ(sameDayInMonth(day("2025-03-31"), -1), day("2025-02-28"));
  EXPECT_EQ(sameDayInMonth(day("2025-12-15"), 2), day("2026-02-15"));
  EXPECT_EQ(calendarFirstMonth({}, day("2025-03-10")), day("2025-03-01"));
  ScheduledTransaction overdue = monthlySchedule(1, "2024-11-20");
  EXPECT_EQ(calendarFirstMonth({overdue}, day("2025-03-10")), day("2024-11-01"));
  overdue.deletedAt = StoredMoment(1);
  EXPECT_EQ(calendarFirstMonth({overdue}, day("2025-03-10")), day("2025-03-01"));
  EXPECT_EQ(calendarLastMonth(day("2025-03-10")), day("2030-03-01"));
  EXPECT_TRUE(calendarHolds(day("2030-03-31"), day("2025-03-01"), day("2030-03-01")));
  EXPECT_FALSE(calendarHolds(day("2030-04-01"), day("2025-03-01"), day("2030-03-01")));
  EXPECT_FALSE(calendarHolds(day("2025-02-28"), day("2025-03-01"), day("2030-03-01")));
}

TEST(ScheduleCalendar, GridStartsOnTheFirstWeekdayOnOrBeforeThe1st) {
  // 1 June 2025 is a Sunday; March 2025 holds New York's change to summer time.
  const LocalZone local("America/New_York");
  const std::vector<QDate> march = calendarGridDays(day("2025-03-01"), 0);
  for (std::size_t i = 1; i < march.size(); ++i) EXPECT_EQ(march[i - 1].addDays(1), march[i]);
  struct Case {
    int firstWeekday;
    const char* start;
  };
  const Case cases[] = {{0, "2025-06-01"}, {1, "2025-05-26"}, {6, "2025-05-31"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstWeekday);
    const std::vector<QDate> grid = calendarGridDays(day("2025-06-01"), c.firstWeekday);
    ASSERT_EQ(grid.size(), 42U);
    EXPECT_EQ(grid.front(), day(c.start));
    EXPECT_EQ(grid.back(), day(c.start).addDays(41));
  }
}

// The page and calendar read "now" from one value that tests pin, and share
// one cache.
TEST(ScheduleCalendar, TheClockCanBePinnedAndTheCacheIsOnePerContainer) {
  const auto pinned = std::make_shared<FakeClock>(QDateTime(QDate(2025, 3, 9), QTime(12, 0), Qt::UTC));
  StateContainer container{{Override::of(scheduleClockProvider,
                                         ComputedProvider<std::shared_ptr<Clock>>(
                                             QStringLiteral("scheduleClockProvider"),
                                             [pinned](Ref&) -> std::shared_ptr<Clock> { return pinned; }))}};
  EXPECT_EQ(container.read(scheduleClockProvider)->now().date(), QDate(2025, 3, 9));
  EXPECT_EQ(container.read(scheduleOccurrenceCacheProvider), container.read(scheduleOccurrenceCacheProvider));
  StateContainer plain;
  EXPECT_NE(plain.read(scheduleClockProvider), nullptr);
}

}  // namespace
}  // namespace pv
