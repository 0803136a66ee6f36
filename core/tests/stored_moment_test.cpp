#include "core/stored_moment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "core/error.h"
#include "core/local_day.h"

namespace pv {
namespace {

TEST(StoredMoment, KeepsTheWholeSecondTowardZero) {
  struct Case {
    qint64 millis;
    qint64 seconds;
  };
  const Case cases[] = {{0, 0}, {1999, 1}, {-1500, -1}, {-999, 0}, {1711880130999, 1711880130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.millis);
    EXPECT_EQ(StoredMoment(QDateTime::fromMSecsSinceEpoch(c.millis, Qt::UTC)).seconds(), c.seconds);
    EXPECT_EQ(StoredMoment(QDateTime::fromMSecsSinceEpoch(c.millis, Qt::LocalTime)).seconds(), c.seconds);
  }
  EXPECT_THROW(StoredMoment{QDateTime()}, ArgumentError);
}

TEST(StoredMoment, IsShownOnTheGivenWallClock) {
  const StoredMoment moment(1711880130);  // 2024-03-31 10:15:30 UTC
  const ZoneComputerClock tokyo(QTimeZone("Asia/Tokyo"));
  const QDateTime shown = moment.toDateTime(tokyo);
  EXPECT_EQ(shown.toSecsSinceEpoch(), 1711880130);
  EXPECT_EQ(shown.time(), QTime(19, 15, 30));
  EXPECT_EQ(moment.toDateTime().toSecsSinceEpoch(), 1711880130);
  EXPECT_EQ(moment.toDateTime().timeSpec(), Qt::LocalTime);
  EXPECT_EQ(moment.millis(), 1711880130000);
  EXPECT_LT(StoredMoment(5), StoredMoment(6));
}

}  // namespace
}  // namespace pv
