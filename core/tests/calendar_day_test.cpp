#include "core/calendar_day.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "core/error.h"
#include "core/tests/zone_clocks.h"
#include "core/local_day.h"

namespace pv {
namespace {

using testing::clockIn;
using testing::utc;

// UTC, +5, -3, +14 and -11: the cases must hold whatever the computer's zone.
const char* const kZones[] = {"UTC", "Asia/Karachi", "America/Sao_Paulo", "Pacific/Kiritimati",
                              "Pacific/Pago_Pago"};

std::string iso(QDate date) { return date.toString(Qt::ISODate).toStdString(); }

TEST(StoredSecondsOfCalendarDay, IsTenOClockUtcAndRollsOver) {
  struct Case {
    int year, month, day;
    qint64 expected;
  };
  const Case cases[] = {
      {2024, 3, 7, utc(2024, 3, 7, 10)},
      {1970, 1, 1, 36000},
      {1969, 12, 31, -50400},
      {1900, 2, 28, utc(1900, 2, 28, 10)},
      {2024, 13, 1, utc(2025, 1, 1, 10)},
      {2024, 0, 15, utc(2023, 12, 15, 10)},
      {2024, -11, 1, utc(2023, 1, 1, 10)},
      {2024, 3, 0, utc(2024, 2, 29, 10)},
      {2023, 2, 29, utc(2023, 3, 1, 10)},
      {2024, 12, 32, utc(2025, 1, 1, 10)},
      {2024, 1, 366, utc(2024, 12, 31, 10)},
      {1, 1, 1, utc(1, 1, 1, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(storedSecondsOfCalendarDay(c.year, c.month, c.day), c.expected);
  }
}

TEST(StoredSecondsOfCalendarDay, DateAndFieldsAgree) {
  for (QDate date(1890, 1, 1); date < QDate(2110, 1, 1); date = date.addDays(17)) {
    ASSERT_EQ(storedSecondsOfCalendarDay(date),
              storedSecondsOfCalendarDay(date.year(), date.month(), date.day()))
        << iso(date);
  }
  EXPECT_THROW((void)storedSecondsOfCalendarDay(QDate()), ArgumentError);
}

TEST(CalendarDayOfStoredSeconds, CanonicalValuesReadBackInEveryZone) {
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    const ZoneComputerClock clock = clockIn(zone);
    for (QDate date(1900, 1, 1); date < QDate(2100, 1, 1); date = date.addDays(1)) {
      ASSERT_EQ(calendarDayOfStoredSeconds(storedSecondsOfCalendarDay(date), clock), date)
          << iso(date);
    }
  }
}

// Older writers stored their own local midnight. Read with the defaults, any
// zone from UTC-10:00 to UTC+13:00 gives back the date the writer meant.
TEST(CalendarDayOfStoredSeconds, ReadsAWritersLocalMidnight) {
  const ZoneComputerClock reader = clockIn("Pacific/Kiritimati");
  for (const char* writerZone :
       {"UTC", "Asia/Karachi", "America/Sao_Paulo", "Europe/Berlin", "America/Los_Angeles",
        "Asia/Kolkata", "Etc/GMT-13", "Pacific/Honolulu", "Asia/Kathmandu", "Australia/Adelaide"}) {
    SCOPED_TRACE(writerZone);
    const ZoneComputerClock writer = clockIn(writerZone);
    for (QDate date(2000, 1, 1); date < QDate(2030, 1, 1); date = date.addDays(3)) {
      ASSERT_EQ(calendarDayOfStoredSeconds(writer.midnightSeconds(date), reader), date)
          << iso(date);
    }
  }
}

struct ReadingCase {
  const char* what;
  qint64 stored;
  MeantDayOptions options;
  StoredDay expected;
};

void expectDayReadings(const ComputerClock& clock, std::initializer_list<ReadingCase> cases) {
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(meantDayOfStored(c.stored, clock, c.options).toString(), c.expected.toString());
  }
}

constexpr StoredDayKind kCanonical = StoredDayKind::canonical;
constexpr StoredDayKind kMidnight = StoredDayKind::midnight;
constexpr StoredDayKind kTied = StoredDayKind::tiedByThisComputer;
constexpr StoredDayKind kNotTold = StoredDayKind::notTold;
constexpr StoredDayKind kMoment = StoredDayKind::moment;

// Every reading that does not consult this computer's zone is the same in
// every zone.
TEST(MeantDayOfStored, ZoneFreeReadingsAreTheSameEverywhere) {
  const MeantDayOptions defaults;
  const MeantDayOptions west{.eleven = ElevenDecision::west};
  const MeantDayOptions east{.eleven = ElevenDecision::east};
  for (const char* zone : kZones) {
    SCOPED_TRACE(zone);
    expectDayReadings(
        clockIn(zone),
        {
            {"10:00", utc(2024, 3, 7, 10), defaults, {2024, 3, 7, kCanonical}},
            {"10:00 before 1970", utc(1960, 6, 15, 10), defaults, {1960, 6, 15, kCanonical}},
            {"UTC midnight", utc(2024, 3, 7), defaults, {2024, 3, 7, kMidnight}},
            {"midnight at +5", utc(2024, 3, 6, 19), defaults, {2024, 3, 7, kMidnight}},
            {"midnight at -3", utc(2024, 3, 7, 3), defaults, {2024, 3, 7, kMidnight}},
            {"11:00", utc(2024, 3, 7, 11), defaults, {2024, 3, 8, kNotTold}},
            {"11:00 west", utc(2024, 3, 7, 11), west, {2024, 3, 7, kMidnight}},
            {"11:00 east", utc(2024, 3, 7, 11), east, {2024, 3, 8, kMidnight}},
            {"12:00", utc(2024, 3, 7, 12), defaults, {2024, 3, 8, kMidnight}},
            {"01:15 fits no zone", utc(2024, 3, 7, 1, 15), defaults, {2024, 3, 7, kNotTold}},
            {"10:30 is midnight at -10:30",
             utc(2024, 3, 7, 10, 30),
             defaults,
             {2024, 3, 7, kMidnight}},
            {"13:00 is midnight at +11", utc(2024, 3, 7, 13), defaults, {2024, 3, 8, kMidnight}},
            {"09:45 is midnight at +14:15? no",
             utc(2024, 3, 7, 9, 45),
             defaults,
             {2024, 3, 7, kNotTold}},
            {"18:15 is midnight at +5:45",
             utc(2024, 3, 6, 18, 15),
             defaults,
             {2024, 3, 7, kMidnight}},
            {"next of 31 December", utc(2023, 12, 31, 20), defaults, {2024, 1, 1, kMidnight}},
            {"next of 28 February, leap", utc(2024, 2, 28, 12), defaults, {2024, 2, 29, kMidnight}},
            {"next of 28 February", utc(2023, 2, 28, 12), defaults, {2023, 3, 1, kMidnight}},
            {"midnight at +5 before 1970", utc(1969, 12, 31, 19), defaults, {1970, 1, 1, kMidnight}},
        });
  }
}

// A value off the quarter hour is a moment, read as its date in this
// computer's zone whatever the options say.
TEST(MeantDayOfStored, MomentsReadInThisComputersZone) {
  const qint64 oneSecondPastTen = utc(2024, 3, 7, 10, 0, 1);
  const MeantDayOptions everything{.eleven = ElevenDecision::west,
                                   .useThisComputersZone = true,
                                   .settleTenOClockByThisComputer = true};
  const struct {
    const char* zone;
    QDate date;
  } cases[] = {
      {"UTC", QDate(2024, 3, 7)},
      {"Asia/Karachi", QDate(2024, 3, 7)},
      {"America/Sao_Paulo", QDate(2024, 3, 7)},
      {"Pacific/Kiritimati", QDate(2024, 3, 8)},
      {"Pacific/Pago_Pago", QDate(2024, 3, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const ZoneComputerClock clock = clockIn(c.zone);
    const StoredDay expected{c.date.year(), c.date.month(), c.date.day(), kMoment};
    EXPECT_EQ(meantDayOfStored(oneSecondPastTen, clock), expected);
    EXPECT_EQ(meantDayOfStored(oneSecondPastTen, clock, everything), expected);
    EXPECT_EQ(calendarDayOfStoredSeconds(oneSecondPastTen, clock), c.date);
    EXPECT_EQ(calendarDayOfStoredSeconds(utc(1969, 7, 20, 20, 17, 40), clock),
              clock.dayOf(utc(1969, 7, 20, 20, 17, 40)));
  }
}

TEST(MeantDayOfStored, ThisComputersZoneSettlesTiesAndGuesses) {
  const MeantDayOptions zone{.useThisComputersZone = true};
  const MeantDayOptions settleTen{.settleTenOClockByThisComputer = true};
  // A computer at +14 wrote its local midnight of 8 March as 10:00 UTC on 7 March.
  expectDayReadings(clockIn("Pacific/Kiritimati"),
                 {
                     {"10:00 settled", utc(2024, 3, 7, 10), settleTen, {2024, 3, 8, kTied}},
                     {"10:00 unsettled", utc(2024, 3, 7, 10), zone, {2024, 3, 7, kCanonical}},
                     {"01:15 guessed", utc(2024, 3, 7, 1, 15), zone, {2024, 3, 7, kNotTold}},
                 });
  expectDayReadings(
      clockIn("Pacific/Pago_Pago"),
      {
          {"11:00 is midnight here", utc(2024, 3, 7, 11), zone, {2024, 3, 7, kTied}},
          {"11:00 without the zone", utc(2024, 3, 7, 11), {}, {2024, 3, 8, kNotTold}},
          {"01:15 guessed", utc(2024, 3, 7, 1, 15), zone, {2024, 3, 6, kNotTold}},
          {"10:00 settled elsewhere", utc(2024, 3, 7, 10), settleTen, {2024, 3, 7, kCanonical}},
      });
  expectDayReadings(
      clockIn("Pacific/Tongatapu"),  // +13
      {{"11:00 is midnight of D+1 here", utc(2024, 3, 7, 11), zone, {2024, 3, 8, kTied}}});
  expectDayReadings(clockIn("Etc/GMT+12"),  // UTC-12:00
                 {
                     {"12:00 is midnight here", utc(2024, 3, 7, 12), zone, {2024, 3, 7, kTied}},
                     {"12:00 without the zone", utc(2024, 3, 7, 12), {}, {2024, 3, 8, kMidnight}},
                 });
  expectDayReadings(
      clockIn("Asia/Karachi"),
      {
          {"11:00 is no midnight here", utc(2024, 3, 7, 11), zone, {2024, 3, 7, kNotTold}},
          {"12:00 is no midnight here", utc(2024, 3, 7, 12), zone, {2024, 3, 8, kMidnight}},
          {"the eleven option comes first",
           utc(2024, 3, 7, 11),
           {.eleven = ElevenDecision::east, .useThisComputersZone = true},
           {2024, 3, 8, kMidnight}},
      });
}

TEST(StoredDay, TextFormAndDate) {
  const StoredDay day{2024, 3, 7, StoredDayKind::tiedByThisComputer};
  EXPECT_EQ(day.toString(), QStringLiteral("2024-03-07 (tiedByThisComputer)"));
  EXPECT_EQ(day.localMidnight(), QDate(2024, 3, 7));
  EXPECT_EQ((StoredDay{999, 12, 1, StoredDayKind::notTold}).toString(),
            QStringLiteral("999-12-01 (notTold)"));
}

TEST(MeantDayOfStored, ExtremeValuesDoNotThrow) {
  const ZoneComputerClock clock = clockIn("UTC");
  for (qint64 stored : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                        std::numeric_limits<qint64>::max() / 86400 * 86400 + 36000}) {
    SCOPED_TRACE(stored);
    EXPECT_NO_THROW((void)meantDayOfStored(
        stored, clock, {.useThisComputersZone = true, .settleTenOClockByThisComputer = true}));
  }
}

}  // namespace
}  // namespace pv
