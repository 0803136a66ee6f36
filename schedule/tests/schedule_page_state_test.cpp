#include "schedule/state/schedule_page_state.h"

#include <gtest/gtest.h>

#include "app/text/app_localizations_en.h"
#include "core/date_format.h"

namespace pv {
namespace {

TEST(ScheduleNextDateLabel, DueTodayOverdueOrTheShortDate) {
  const AppLocalizationsEn words;
  const LoftdeskDateFormat dates(DateOrder::monthFirst);
  const QDate today(2025, 3, 30);
  EXPECT_EQ(nextDateLabel(words, today, true, today, dates), QStringLiteral("Due today"));
  EXPECT_EQ(nextDateLabel(words, today.addDays(-3), true, today, dates), QStringLiteral("3d overdue"));
  EXPECT_EQ(nextDateLabel(words, today.addDays(1), false, today, dates), QStringLiteral("03/31/2025"));
}

}  // namespace
}  // namespace pv
