#include "documents/local_time_text.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

namespace pv {
namespace {

struct ParseCase {
  const char* text;
  std::optional<QDateTime> expected;  // local
};

TEST(LocalTimeText, ReadsAnyNumberOfFractionalDigits) {
  const QDate day(2026, 12, 15);
  const QDateTime utcNoon(day, QTime(12, 0), QTimeZone::utc());
  const ParseCase cases[] = {
      {"2026-12-15T21:09:24.123", QDateTime(day, QTime(21, 9, 24, 123))},
      {"2026-12-15T21:09:24.1", QDateTime(day, QTime(21, 9, 24, 100))},
      {"2026-12-15T21:09:24.123456", QDateTime(day, QTime(21, 9, 24, 123))},
      {"2026-12-15T21:09:24.123456789", QDateTime(day, QTime(21, 9, 24, 123))},
      {"2026-12-15T21:09:24", QDateTime(day, QTime(21, 9, 24))},
      {"2026-12-15 21:09", QDateTime(day, QTime(21, 9))},
      {"2026-12-15", QDateTime(day, QTime(0, 0))},
      {"2026-12-15T12:00:00.000Z", utcNoon.toLocalTime()},
      {"2026-12-15T14:00:00+02:00", utcNoon.toLocalTime()},
      {"2026-12-15T07:30:00-0430", utcNoon.toLocalTime()},
      {"2026-02-30T00:00:00", std::nullopt},
      {"2026-12-15T24:00:00", std::nullopt},
      {"2026-12-15T21:09:24.", std::nullopt},
      {"15/12/2026", std::nullopt},
      {"", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseLocalTimeText(QString::fromLatin1(c.text)), c.expected);
  }
}

TEST(LocalTimeText, WritesLocalTimeWithMilliseconds) {
  const QDateTime moment(QDate(2026, 3, 4), QTime(5, 6, 7, 8));
  EXPECT_EQ(localTimeText(moment), QStringLiteral("2026-03-04T05:06:07.008"));
  EXPECT_EQ(parseLocalTimeText(localTimeText(moment)), moment);
  const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
  EXPECT_EQ(parseLocalTimeText(localTimeText(epoch))->toMSecsSinceEpoch(), 0);
}

}  // namespace
}  // namespace pv
