#include "database/schema/converters.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "core/calendar_day.h"
#include "core/decimal.h"
#include "core/local_day.h"
#include "core/tests/test_values.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::dec;

TEST(DecimalConverter, WritesThePlainText) {
  const struct {
    const char* value;
    const char* stored;
  } cases[] = {{"12.50", "12.5"}, {"-0.05", "-0.05"}, {"1200", "1200"}, {"0.000", "0"},
               {"-0", "0"},       {"1e3", "1000"},   {"123456789012345678901234.5000", "123456789012345678901234.5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(DecimalConverter::toSql(dec(c.value)), QString::fromLatin1(c.stored));
    EXPECT_EQ(DecimalConverter::fromSql(DecimalConverter::toSql(dec(c.value))), dec(c.value));
  }
}

TEST(DecimalConverter, ReadsEveryDecimalFormAndRefusesTheRest) {
  const struct {
    const char* stored;
    const char* value;
  } good[] = {{"1e3", "1000"}, {"+7", "7"}, {".5", "0.5"}, {"5.", "5"}, {"-2.50E-1", "-0.25"}};
  for (const auto& c : good) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(DecimalConverter::fromSql(QString::fromLatin1(c.stored)), dec(c.value));
  }
  for (const char* bad : {"", "abc", ".", "1,5", " 1", "1e", "0x10"}) {
    SCOPED_TRACE(bad);
    const std::optional<DecimalFormatError> error = pv::testing::thrownBy<DecimalFormatError>([&] {
      (void)DecimalConverter::fromSql(QString::fromLatin1(bad));
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->text(), QString::fromLatin1(bad));
    EXPECT_EQ(std::string(error->what()), "not a decimal: \"" + std::string(bad) + "\"");
  }
}

TEST(MomentStoredForm, DropsFractionsTowardZero) {
  const QDateTime noon(QDate(2024, 3, 31), QTime(12, 0, 0, 999), Qt::UTC);
  EXPECT_EQ(storedSecondsOfMoment(noon), QDateTime(QDate(2024, 3, 31), QTime(12, 0), Qt::UTC).toSecsSinceEpoch());
  EXPECT_EQ(storedSecondsOfMoment(QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC)), -1);
  EXPECT_EQ(storedSecondsOfMoment(QDateTime::fromMSecsSinceEpoch(-999, Qt::UTC)), 0);

  const QDateTime read = momentOfStoredSeconds(storedSecondsOfMoment(noon));
  EXPECT_EQ(read.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(read.toMSecsSinceEpoch(), noon.toMSecsSinceEpoch() - 999);
}

// The stored day must not depend on the zone of the computer that writes or
// reads it.
TEST(CalendarDayConverter, RoundTripsUnderEveryZone) {
  const qint64 tenUtc = QDateTime(QDate(2024, 3, 31), QTime(10, 0), Qt::UTC).toSecsSinceEpoch();
  for (const char* zone : {"UTC", "Asia/Karachi", "America/Sao_Paulo", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zone);
    const ZoneComputerClock clock{QTimeZone(zone)};
    ASSERT_TRUE(clock.zone().isValid());
    for (const QDate day : {QDate(2024, 3, 31), QDate(1969, 12, 31), QDate(2024, 2, 29), QDate(2100, 1, 1)}) {
      SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
      const qint64 stored = CalendarDayConverter::toSql(day);
      EXPECT_EQ(stored % 86400, day.year() < 1970 ? 36000 - 86400 : 36000);
      EXPECT_EQ(CalendarDayConverter::fromSql(stored, clock), day);
    }
    EXPECT_EQ(CalendarDayConverter::bound(QDate(2024, 3, 31)), tenUtc);
    EXPECT_EQ(CalendarDayConverter::midnightMillis(QDate(2024, 3, 31), clock),
              clock.midnightSeconds(QDate(2024, 3, 31)) * 1000);
  }
}

TEST(CalendarDayConverter, OlderStoredFormsAreReadByTheCoreRules) {
  const qint64 utcMidnight = QDateTime(QDate(2024, 3, 31), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zone);
    const ZoneComputerClock clock{QTimeZone(zone)};
    EXPECT_EQ(CalendarDayConverter::fromSql(utcMidnight, clock), calendarDayOfStoredSeconds(utcMidnight, clock));
    EXPECT_EQ(CalendarDayConverter::fromSql(utcMidnight, clock), QDate(2024, 3, 31));
  }
}

TEST(CalendarDayConverter, RefusesAnInvalidDay) { EXPECT_THROW((void)CalendarDayConverter::bound(QDate()), ArgumentError); }

}  // namespace
}  // namespace pv
