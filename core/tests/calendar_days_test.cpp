#include "core/calendar_days.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "core/error.h"

namespace pv {
namespace {

TEST(CalendarDaysBetween, CountsDatesNotHours) {
  // Europe/Berlin moved its clocks forward in the night to 31 March 2024.
  const QTimeZone berlin("Europe/Berlin");
  const QDateTime lateOn30(QDate(2024, 3, 30), QTime(23, 0), berlin);
  const QDateTime earlyOn31(QDate(2024, 3, 31), QTime(0, 30), berlin);
  EXPECT_EQ(calendarDaysBetween(lateOn30, earlyOn31), 1);
  EXPECT_EQ(calendarDaysBetween(earlyOn31, lateOn30), -1);
  EXPECT_EQ(calendarDaysBetween(lateOn30, lateOn30), 0);
  EXPECT_EQ(calendarDaysBetween(QDate(2024, 3, 1), QDate(2024, 10, 28)), 241);
  EXPECT_EQ(calendarDaysBetween(QDate(2024, 1, 1), QDate(2023, 1, 1)), -365);
  EXPECT_THROW((void)calendarDaysBetween(QDate(), QDate(2024, 1, 1)), ArgumentError);
}

}  // namespace
}  // namespace pv
