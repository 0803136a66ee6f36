#include <gtest/gtest.h>

#include <QDateTime>

#include "core/testing/fake_clock.h"
#include "app/preferences/date_format_preference.h"
#include "app/text/app_localizations_en.h"
#include "ui/shell/topbar/last_backup_relative.h"

namespace pv {
namespace {

TEST(LastBackupRelative, WordsTheTimeSinceTheBackupInWholeUnits) {
  const QDateTime now = QDateTime(QDate(2024, 3, 20), QTime(15, 0), Qt::LocalTime);
  FakeClock clock(now.toUTC());
  const AppLocalizationsEn words;
  constexpr qint64 kMinute = 60;
  constexpr qint64 kHour = 60 * kMinute;
  constexpr qint64 kDay = 24 * kHour;
  const struct {
    qint64 secondsAgo;
    const char* text;
  } cases[] = {
      {0, "just now"},
      {59, "just now"},
      {-3 * kDay, "just now"},  // a clock set back
      {kMinute, "1m ago"},
      {59 * kMinute + 59, "59m ago"},
      {61 * kMinute, "1h ago"},
      {23 * kHour + 59 * kMinute, "23h ago"},
      {kDay, "yesterday"},
      {47 * kHour, "yesterday"},
      {2 * kDay, "2d ago"},
      {6 * kDay + 23 * kHour, "6d ago"},
      {7 * kDay, "03/13/2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondsAgo);
    EXPECT_EQ(lastBackupRelative(words, LoftdeskDateFormat(DateOrder::monthFirst), now.addSecs(-c.secondsAgo), clock),
              QString::fromUtf8(c.text));
  }
  const QDateTime weekAgo = now.addDays(-7);
  EXPECT_EQ(lastBackupRelative(words, LoftdeskDateFormat(DateOrder::dayFirst), weekAgo, clock),
            QStringLiteral("13/03/2024"));
  EXPECT_EQ(lastBackupRelative(words, LoftdeskDateFormat(DateOrder::yearFirst), weekAgo, clock),
            QStringLiteral("2024-03-13"));
}

}  // namespace
}  // namespace pv
