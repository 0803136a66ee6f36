#include "core/local_day.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <vector>

#include "core/error.h"
#include "core/tests/zone_clocks.h"

namespace pv {
namespace {

using testing::clockIn;
using testing::utc;

TEST(ZoneComputerClock, RefusesAnUnknownZone) {
  EXPECT_THROW(ZoneComputerClock(QTimeZone("Nowhere/Atlantis")), ArgumentError);
}

TEST(ZoneComputerClock, DayOfAndMidnightFollowTheZone) {
  struct Case {
    const char* zone;
    qint64 midnightOf7March2024;
    QDate dayAt10Utc;
  };
  const Case cases[] = {
      {"UTC", utc(2024, 3, 7), QDate(2024, 3, 7)},
      {"Asia/Karachi", utc(2024, 3, 6, 19), QDate(2024, 3, 7)},
      {"America/Sao_Paulo", utc(2024, 3, 7, 3), QDate(2024, 3, 7)},
      {"Pacific/Kiritimati", utc(2024, 3, 6, 10), QDate(2024, 3, 8)},
      {"Pacific/Pago_Pago", utc(2024, 3, 7, 11), QDate(2024, 3, 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const ZoneComputerClock clock = clockIn(c.zone);
    EXPECT_EQ(clock.midnightSeconds(QDate(2024, 3, 7)), c.midnightOf7March2024);
    EXPECT_EQ(clock.dayOf(utc(2024, 3, 7, 10)), c.dayAt10Utc);
    EXPECT_EQ(clock.dayOf(c.midnightOf7March2024), QDate(2024, 3, 7));
    EXPECT_EQ(clock.dayOf(c.midnightOf7March2024 - 1), QDate(2024, 3, 6));
  }
}

TEST(ZoneComputerClock, MidnightWhereTheZoneSkipsOrRepeatsIt) {
  struct Case {
    const char* zone;
    QDate date;
    qint64 expected;
  };
  const Case cases[] = {
      // Clocks jumped from 23:59:59 to 01:00: the day began at 01:00 -02.
      {"America/Sao_Paulo", QDate(2018, 11, 4), utc(2018, 11, 4, 3)},
      // Clocks went back from 00:59:59 CDT to 00:00 CST: the first midnight.
      {"America/Havana", QDate(2023, 11, 5), utc(2023, 11, 5, 4)},
      // 31 December 1994 never happened there: 1 January 1995 began instead.
      {"Pacific/Kiritimati", QDate(1994, 12, 31), utc(1994, 12, 31, 10)},
      {"Pacific/Kiritimati", QDate(1995, 1, 1), utc(1994, 12, 31, 10)},
      {"Pacific/Apia", QDate(2011, 12, 30), utc(2011, 12, 30, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2")
                     .arg(QLatin1String(c.zone), c.date.toString(Qt::ISODate))
                     .toStdString());
    EXPECT_EQ(clockIn(c.zone).midnightSeconds(c.date), c.expected);
  }
}

// Across decades of transitions, midnightSeconds is the first moment of the
// date: the second before it still belongs to an earlier date.
TEST(ZoneComputerClock, MidnightIsTheFirstMomentOfTheDate) {
  const char* zones[] = {"UTC",
                         "Asia/Karachi",
                         "America/Sao_Paulo",
                         "America/Havana",
                         "Pacific/Kiritimati",
                         "Pacific/Pago_Pago",
                         "Pacific/Apia",
                         "Europe/London",
                         "America/Santiago",
                         "Asia/Beirut",
                         "Australia/Lord_Howe"};
  for (const char* zone : zones) {
    SCOPED_TRACE(zone);
    const ZoneComputerClock clock = clockIn(zone);
    for (QDate date(1990, 1, 1); date < QDate(2030, 1, 1); date = date.addDays(1)) {
      const qint64 midnight = clock.midnightSeconds(date);
      ASSERT_GE(clock.dayOf(midnight), date) << date.toString(Qt::ISODate).toStdString();
      ASSERT_LT(clock.dayOf(midnight - 1), date) << date.toString(Qt::ISODate).toStdString();
    }
  }
}

TEST(ZoneComputerClock, RefusesAnInvalidDate) {
  EXPECT_THROW((void)clockIn("UTC").midnightSeconds(QDate()), ArgumentError);
}

// The clock reads days and moments from its own table of the zone's
// offsets; it must agree with the zone itself at every instant, next to each
// change of offset too, and outside the table's years.
TEST(ZoneComputerClock, DaysAndMomentsAgreeWithTheZone) {
  for (const char* zoneId : {"Europe/Berlin", "America/Sao_Paulo", "Pacific/Kiritimati", "Australia/Lord_Howe",
                             "Asia/Kolkata", "Europe/London", "UTC"}) {
    SCOPED_TRACE(zoneId);
    const QTimeZone zone(zoneId);
    const ZoneComputerClock clock(zone);
    std::vector<qint64> instants = {utc(1850, 6, 1), utc(1899, 12, 31, 23, 59, 59), utc(1900, 1, 1),
                                    utc(2099, 12, 31, 23, 59, 59), utc(2100, 1, 1), utc(2250, 7, 1), 0, -1};
    for (qint64 at = utc(1900, 1, 1); at < utc(2100, 1, 1); at += 13 * 86400 + 3607) instants.push_back(at);
    for (const QTimeZone::OffsetData& change : zone.transitions(QDateTime::fromSecsSinceEpoch(utc(1900, 1, 1), Qt::UTC),
                                                                QDateTime::fromSecsSinceEpoch(utc(2100, 1, 1), Qt::UTC))) {
      const qint64 at = change.atUtc.toSecsSinceEpoch();
      instants.insert(instants.end(), {at - 1, at, at + 1});
    }
    for (const qint64 at : instants) {
      SCOPED_TRACE(at);
      const QDateTime inZone = QDateTime::fromSecsSinceEpoch(at, zone);
      ASSERT_EQ(clock.dayOf(at), inZone.date());
      const QDateTime moment = clock.momentAt(at);
      ASSERT_EQ(moment.toSecsSinceEpoch(), at);
      ASSERT_NE(moment.timeSpec(), Qt::UTC);
      ASSERT_EQ(moment.date(), inZone.date());
      ASSERT_EQ(moment.time(), inZone.time());
    }
  }
}

TEST(LocalDay, IsTheMomentsDateOnTheClock) {
  const QDateTime evening(QDate(2024, 3, 7), QTime(20, 0), Qt::UTC);
  EXPECT_EQ(localDay(evening, clockIn("Asia/Karachi")), QDate(2024, 3, 8));
  EXPECT_EQ(localDay(evening, clockIn("America/Sao_Paulo")), QDate(2024, 3, 7));
  // The moment's own zone does not matter, only the instant.
  EXPECT_EQ(localDay(evening.toTimeZone(QTimeZone("Pacific/Pago_Pago")), clockIn("UTC")),
            QDate(2024, 3, 7));
  // Half a second before 1970 is still 31 December 1969.
  EXPECT_EQ(localDay(QDateTime::fromMSecsSinceEpoch(-500, Qt::UTC), clockIn("UTC")),
            QDate(1969, 12, 31));
  EXPECT_FALSE(localDay(QDateTime(), clockIn("UTC")).isValid());
}

}  // namespace
}  // namespace pv
