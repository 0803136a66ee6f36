#include <gtest/gtest.h>

#include <QTimeZone>

#include <optional>
#include <variant>

#include "app/text/app_localizations_en.h"
#include "core/local_day.h"
#include "core/schedule.h"
#include "core/tests/test_values.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/internal/old_series.h"
#include "schedule/next_date_for_edit.h"

namespace pv {
namespace {

using testing::day;
using testing::FT;

// Every rule is one of calendar days; the window is the only part measured
// in seconds, so each table runs in UTC and in zones that change their clocks.
const char* const kZones[] = {"UTC", "Europe/Berlin", "America/Havana"};

ScheduledTransaction storedSeries(const char* anchor, const char* next, qint64 frequencyCode,
                            const char* lastPosted = nullptr) {
  ScheduledTransaction row;
  row.id = 1;
  row.anchorDate = day(anchor);
  row.nextDate = day(next);
  row.frequencyCode = frequencyCode;
  if (lastPosted != nullptr) row.lastPostedDate = day(lastPosted);
  return row;
}

std::string describeNextDate(const NextDateForEdit& result) {
  if (std::holds_alternative<NextDateUnchanged>(result)) return "unchanged";
  if (const auto* computed = std::get_if<NextDateComputed>(&result)) {
    return "computed " + computed->nextDate.toString(Qt::ISODate).toStdString();
  }
  const auto& refused = std::get<NextDateRefused>(result);
  return std::string("refused ") + (refused.fromLastPosted ? "posted " : "scheduled ") +
         refused.limit.toString(Qt::ISODate).toStdString();
}

TEST(NextDateForEdit, KeepsNothingThatTheOldSeriesPostedOrPassedOver) {
  const qint64 monthly = code(FT::oneMonth);
  const struct {
    const char* what;
    ScheduledTransaction row;
    const char* newStart;
    FT newFrequency;
    const char* expected;
  } cases[] = {
      {"a later start day after a tie of floor and last posted date",
       storedSeries("2025-01-15", "2025-04-15", monthly, "2025-03-15"), "2025-01-20", FT::oneMonth,
       "computed 2025-03-20"},
      {"a new series has nothing before its start", storedSeries("2025-01-15", "2025-04-15", monthly, "2025-03-15"),
       "2025-06-01", FT::oneMonth, "computed 2025-06-01"},
      {"a series that never moved starts fresh, even in the past", storedSeries("2025-01-15", "2025-01-15", monthly),
       "2024-11-03", FT::oneWeek, "computed 2024-11-03"},
      {"once, on the limit", storedSeries("2025-01-15", "2025-04-15", monthly, "2025-03-15"), "2025-03-15", FT::once,
       "refused posted 2025-03-15"},
      {"once, after the limit", storedSeries("2025-01-15", "2025-04-15", monthly, "2025-03-15"), "2025-03-16", FT::once,
       "computed 2025-03-16"},
      {"skipped occurrences bind beyond the last posted date",
       storedSeries("2025-01-15", "2025-05-15", monthly, "2025-02-15"), "2025-01-20", FT::oneMonth,
       "computed 2025-04-20"},
      {"skipped occurrences refuse as scheduled", storedSeries("2025-01-15", "2025-05-15", monthly, "2025-02-15"),
       "2025-04-01", FT::once, "refused scheduled 2025-04-15"},
      {"never posted but moved on", storedSeries("2025-01-15", "2025-03-15", monthly), "2025-01-01", FT::twoWeeks,
       "computed 2025-02-26"},
      {"a posted date alone binds when the series never moved",
       storedSeries("2025-01-15", "2025-01-15", monthly, "2024-12-15"), "2024-12-01", FT::oneMonth,
       "computed 2025-01-01"},
      {"only the amount or payee changed", storedSeries("2025-01-15", "2025-04-15", monthly, "2025-03-15"),
       "2025-01-15", FT::oneMonth, "unchanged"},
      {"only the frequency changed", storedSeries("2025-01-15", "2025-04-15", monthly, "2025-03-15"), "2025-01-15",
       FT::oneWeek, "computed 2025-03-19"},
      {"an unknown stored code reads as monthly", storedSeries("2025-01-15", "2025-04-15", 99), "2025-01-15",
       FT::oneWeek, "computed 2025-03-19"},
      {"an unknown stored code is never the same frequency", storedSeries("2025-01-15", "2025-04-15", 99), "2025-01-15",
       FT::oneMonth, "computed 2025-04-15"},
      {"weekly, started years ago", storedSeries("2019-01-07", "2025-06-02", code(FT::oneWeek)), "2019-01-07",
       FT::oneMonth, "computed 2025-06-07"},
      {"twice a month on its chain: the floor binds",
       storedSeries("2025-01-01", "2025-03-16", code(FT::twiceAMonth), "2025-02-16"), "2025-01-01", FT::oneMonth,
       "computed 2025-04-01"},
      {"twice a month, next date moved off its chain: the last posted date alone",
       storedSeries("2025-01-01", "2025-03-10", code(FT::twiceAMonth), "2025-02-16"), "2025-01-01", FT::oneMonth,
       "computed 2025-03-01"},
      {"twice a month, last posted date off its chain: the last posted date alone",
       storedSeries("2025-01-01", "2025-03-16", code(FT::twiceAMonth), "2025-02-20"), "2025-01-01", FT::oneMonth,
       "computed 2025-03-01"},
      {"twice a month moved off its chain but never posted keeps its floor",
       storedSeries("2025-01-01", "2025-03-10", code(FT::twiceAMonth)), "2025-01-01", FT::oneMonth,
       "computed 2025-04-01"},
      {"two-yearly series", storedSeries("2020-02-29", "2026-02-28", code(FT::twoYears), "2022-02-28"), "2020-03-01",
       FT::oneYear, "computed 2024-03-01"},
  };
  const LoftdeskDateFormat format(DateOrder::monthFirst);
  for (const char* zone : kZones) {
    const ZoneComputerClock clock{QTimeZone(zone)};
    ASSERT_TRUE(clock.zone().isValid()) << zone;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.what);
      EXPECT_EQ(describeNextDate(nextDateForEdit(format, c.row, day(c.newStart), c.newFrequency, clock)), c.expected);
    }
  }
}

TEST(NextDateForEdit, ARefusalNamesItsLimitInTheShortDateForm) {
  const AppLocalizationsEn english;
  const ZoneComputerClock clock{QTimeZone("UTC")};
  const NextDateForEdit posted =
      nextDateForEdit(LoftdeskDateFormat(DateOrder::monthFirst),
                      storedSeries("2025-01-15", "2025-04-15", code(FT::oneMonth), "2025-03-15"), day("2025-02-01"),
                      FT::once, clock);
  ASSERT_TRUE(std::holds_alternative<NextDateRefused>(posted)) << describeNextDate(posted);
  EXPECT_EQ(std::get<NextDateRefused>(posted).reasonIn(english),
            QStringLiteral("No occurrence of the new schedule falls after the last posted date (03/15/2025)."));

  const NextDateForEdit scheduled =
      nextDateForEdit(LoftdeskDateFormat(DateOrder::dayFirst),
                      storedSeries("2025-01-15", "2025-05-15", code(FT::oneMonth), "2025-02-15"), day("2025-04-15"),
                      FT::once, clock);
  ASSERT_TRUE(std::holds_alternative<NextDateRefused>(scheduled)) << describeNextDate(scheduled);
  EXPECT_EQ(std::get<NextDateRefused>(scheduled).reasonIn(english),
            QStringLiteral("No occurrence of the new schedule falls after the last scheduled occurrence (15/04/2025)."));
  EXPECT_EQ(std::get<NextDateRefused>(scheduled).dateFormat, LoftdeskDateFormat(DateOrder::dayFirst));
}

TEST(OldSeriesFloor, IsTheLastOccurrenceBeforeTheDay) {
  const struct {
    const char* before;
    const char* anchor;
    FT frequency;
    const char* expected;  // null: none
  } cases[] = {
      {"2025-04-15", "2025-01-15", FT::oneMonth, "2025-03-15"},
      {"2025-04-16", "2025-01-15", FT::oneMonth, "2025-04-15"},
      {"2025-01-15", "2025-01-15", FT::oneMonth, nullptr},
      {"2025-01-10", "2025-01-15", FT::oneMonth, nullptr},
      {"2025-01-16", "2025-01-15", FT::oneMonth, "2025-01-15"},
      {"2026-01-01", "2025-01-15", FT::once, "2025-01-15"},
      {"2025-06-02", "2019-01-07", FT::oneWeek, "2025-05-26"},
      {"2025-06-02", "2019-01-07", FT::oneDay, "2025-06-01"},
      {"2025-06-02", "2001-03-31", FT::twoYears, "2025-03-31"},
      {"2025-03-31", "2001-03-31", FT::twoYears, "2023-03-31"},
      {"2025-03-16", "2025-01-01", FT::twiceAMonth, "2025-03-01"},
  };
  for (const char* zone : kZones) {
    const ZoneComputerClock clock{QTimeZone(zone)};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zone) + ": " + c.before + " " + c.anchor + " " +
                   std::string(enumName(c.frequency)));
      const std::optional<QDate> expected =
          c.expected == nullptr ? std::nullopt : std::optional<QDate>(day(c.expected));
      EXPECT_EQ(oldSeriesFloorBefore(day(c.before), day(c.anchor), code(c.frequency), clock), expected);
    }
  }
}

TEST(OldSeriesFloor, ItsWindowIsCountedInSecondsFromTheLocalMidnight) {
  const struct {
    const char* zone;
    const char* before;
    const char* start;
  } cases[] = {
      {"UTC", "2025-04-01", "2023-01-22"},
      {"UTC", "2025-11-01", "2023-08-24"},
      // Summer midnight, 800 days of seconds back, is 23:00 of the winter
      // day before.
      {"Europe/Berlin", "2025-04-01", "2023-01-21"},
      // Winter midnight back into summer is 01:00 of the same day.
      {"Europe/Berlin", "2025-11-01", "2023-08-24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.before);
    EXPECT_EQ(oldSeriesWindowStart(day(c.before), ZoneComputerClock{QTimeZone(c.zone)}), day(c.start));
  }
}

TEST(TwiceAMonthChain, HoldsTheSeriesOwnDaysOnly) {
  const struct {
    const char* anchor;
    const char* day;
    bool on;
  } cases[] = {
      {"2025-01-01", "2025-01-01", true}, {"2025-01-01", "2025-01-16", true},  {"2025-01-01", "2025-03-01", true},
      {"2025-01-01", "2025-03-16", true}, {"2025-01-01", "2025-03-10", false}, {"2025-01-01", "2024-12-16", false},
      {"2025-01-15", "2025-01-31", true}, {"2025-01-15", "2025-02-15", true},  {"2025-01-15", "2025-02-28", true},
      {"2025-01-15", "2025-02-27", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.anchor) + " " + c.day);
    EXPECT_EQ(isOnTwiceAMonthChain(day(c.anchor), day(c.day)), c.on);
  }
}

}  // namespace
}  // namespace pv
