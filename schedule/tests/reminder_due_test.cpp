#include "schedule/reminder_due.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <set>
#include <vector>

#include "core/date_format.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/testing/test_database.h"
#include "schedule/tests/reminder_schedules.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::reminderSchedule;

// Noon of a local day: the day whatever the zone.
QDateTime localNoonOn(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(12, 0)); }

TEST(DueReminders, TheWindowOpensLeadDaysBeforeTheNextDateAndStaysOpen) {
  const testing::ScopedLocalZone zone("Europe/Berlin");
  struct Case {
    const char* what;
    QDate next;
    qint64 lead;
    QDate today;
    bool due;
  };
  const Case cases[] = {
      {"a day before the window", {2024, 5, 10}, 3, {2024, 5, 6}, false},
      {"the window's first day", {2024, 5, 10}, 3, {2024, 5, 7}, true},
      {"the due day", {2024, 5, 10}, 3, {2024, 5, 10}, true},
      {"past the due day", {2024, 5, 10}, 3, {2024, 6, 30}, true},
      {"lead days 0 turn it off", {2024, 5, 10}, 0, {2024, 5, 10}, false},
      {"negative lead days turn it off", {2024, 5, 10}, -2, {2024, 5, 10}, false},
      {"back across February", {2023, 3, 2}, 5, {2023, 2, 25}, true},
      {"the day before that", {2023, 3, 2}, 5, {2023, 2, 24}, false},
      {"a leap year's February", {2024, 3, 2}, 5, {2024, 2, 25}, false},
      {"opens on the 26th", {2024, 3, 2}, 5, {2024, 2, 26}, true},
      {"back across the year's end", {2024, 1, 2}, 4, {2023, 12, 29}, true},
      {"lead days beyond the calendar", {2024, 1, 2}, 9'000'000'000'000LL, {2020, 1, 1}, true},
      {"no valid next date", QDate(), 3, {2024, 5, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ScheduledTransaction> due = dueReminders(
        {reminderSchedule(1, c.next, c.lead)}, localNoonOn(c.today.year(), c.today.month(), c.today.day()), {});
    EXPECT_EQ(due.size(), c.due ? 1U : 0U);
  }
}

TEST(DueReminders, TodayIsNowsLocalDateAndDeliveredKeysAreSkipped) {
  const testing::ScopedLocalZone zone("America/New_York");
  const std::vector<ScheduledTransaction> schedules = {reminderSchedule(3, {2024, 5, 10}, 3),
                                                       reminderSchedule(1, {2024, 5, 8}, 1),
                                                       reminderSchedule(2, {2024, 5, 9}, 2)};
  // 02:00 UTC on 7 May is still 6 May in New York.
  const QDateTime lateOn6th(QDate(2024, 5, 7), QTime(2, 0), QTimeZone::utc());
  EXPECT_TRUE(dueReminders(schedules, lateOn6th, {}).empty());

  const QDateTime on7th(QDate(2024, 5, 7), QTime(4, 30), QTimeZone::utc());
  std::vector<qint64> ids;
  for (const ScheduledTransaction& s : dueReminders(schedules, on7th, {})) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<qint64>{3, 1, 2})) << "in the given order";

  ids.clear();
  for (const ScheduledTransaction& s : dueReminders(schedules, on7th, {reminderKey(schedules[1])})) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<qint64>{3, 2}));
}

TEST(ReminderKeys, NameOneOccurrenceAndArePrunedToTheCurrentOnes) {
  const testing::ScopedLocalZone zone("America/Sao_Paulo");
  const ScheduledTransaction rent = reminderSchedule(17, {2024, 5, 1}, 3);
  EXPECT_EQ(reminderKey(rent), u"17:2024-05-01T00:00:00.000"_s);
  // 4 November 2018 began at 01:00 in São Paulo; the key keeps the day's midnight.
  EXPECT_EQ(reminderKey(reminderSchedule(4, {2018, 11, 4}, 1)), u"4:2018-11-04T00:00:00.000"_s);

  ScheduledTransaction moved = rent;
  moved.nextDate = QDate(2024, 6, 1);
  const std::set<QString> stored = {reminderKey(rent), u"9:2024-01-01T00:00:00.000"_s, reminderKey(moved)};
  EXPECT_EQ(prunedNotifiedKeys({moved}, stored), (std::set<QString>{u"17:2024-06-01T00:00:00.000"_s}));
  EXPECT_TRUE(prunedNotifiedKeys({}, stored).empty());
}

TEST(ReminderNamespace, IsThePathOrDefaultAndThePortfolio) {
  EXPECT_EQ(reminderNamespace(QString(), 1), u"default::1"_s);
  EXPECT_EQ(reminderNamespace(u"/home/ann/Budget.pvdb"_s, 12), u"/home/ann/Budget.pvdb::12"_s);
}

TEST(ReminderNotificationId, IsStableAndSeparatesNamespacesAndSchedules) {
  // Pinned: the id must not change between runs or versions, or a reminder
  // shown before would no longer be replaced.
  // SHA-256 of "10:default::1:17", its first four bytes less the top bit.
  EXPECT_EQ(reminderNotificationId(u"default::1"_s, 17), 1692387125);
  std::set<int> ids;
  for (const QString& space : {u"default::1"_s, u"default::2"_s, u"/a.pvdb::1"_s}) {
    for (const qint64 id : {1, 2, 17, 1000000}) {
      const int made = reminderNotificationId(space, id);
      EXPECT_GE(made, 0);
      ids.insert(made);
    }
  }
  EXPECT_EQ(ids.size(), 12U);
}

TEST(ReminderBody, IsTheTrimmedCommentAndTheDateInTheUsersForm) {
  const LoftdeskDateFormat dayFirst(DateOrder::dayFirst);
  EXPECT_EQ(reminderBody(reminderSchedule(1, {2024, 5, 1}, 3, u"  Rent "_s), dayFirst),
            u"Rent \u2014 due 01/05/2024."_s);
  EXPECT_EQ(reminderBody(reminderSchedule(1, {2024, 5, 1}, 3, u"   "_s), dayFirst), u"Due 01/05/2024."_s);
  EXPECT_EQ(reminderBody(reminderSchedule(1, {2024, 5, 1}, 3), LoftdeskDateFormat(DateOrder::yearFirst)),
            u"Due 2024-05-01."_s);
}

}  // namespace
}  // namespace pv
