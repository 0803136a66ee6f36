#include "schedule/reminder_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "core/date_format.h"
#include "core/future_watch.h"
#include "core/tests/test_application.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/testing/test_database.h"
#include "schedule/tests/reminder_schedules.h"
#include "schedule/reminder_due.h"
#include "schedule/reminder_preferences.h"
#include "schedule/tests/fake_reminder_notifier.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using testsupport::reminderSchedule;
using Capability = ReminderNotificationCapability;
using testsupport::FakeReminderNotifier;

QDateTime localNoon(QDate day) { return QDateTime(day, QTime(12, 0)); }

// Preferences in an INI file of the test's own.
class ReminderCheck : public ::testing::Test {
 protected:
  ReminderCheck() { testsupport::ensureApplication(); }

  // The check's due ids; fails the test when the check does not finish.
  std::optional<std::vector<qint64>> check(const QString& where, const std::vector<ScheduledTransaction>& schedules,
                                           QDate today) {
    QFuture<std::vector<ScheduledTransaction>> run =
        runReminderCheck(LoftdeskDateFormat(DateOrder::monthFirst), where, notifier, preferences, localNoon(today),
                         schedules);
    if (!testsupport::spinUntil([&] { return run.isFinished(); }) || !holdsValue(run)) return std::nullopt;
    std::vector<qint64> ids;
    for (const ScheduledTransaction& s : run.result()) ids.push_back(s.id);
    return ids;
  }
  std::vector<int> shownIds() const {
    std::vector<int> ids;
    for (const auto& each : notifier->shown) ids.push_back(each.id);
    return ids;
  }
  QStringList storedKeys() const { return QSettings(path, QSettings::IniFormat).allKeys(); }

  testing::ScopedLocalZone zone{"Europe/London"};
  QTemporaryDir folder;
  QString path = QDir(folder.path()).filePath(u"prefs.ini"_s);
  std::shared_ptr<QSettingsReminderPreferences> preferences = std::make_shared<QSettingsReminderPreferences>(path);
  std::shared_ptr<FakeReminderNotifier> notifier = std::make_shared<FakeReminderNotifier>();
  const QString space = u"/docs/home.pvdb::1"_s;
  const QDate may7{2024, 5, 7};
};

TEST_F(ReminderCheck, WithoutTheCapabilityNothingIsShownOrStored) {
  for (const Capability capability : {Capability::notRequested, Capability::denied, Capability::unavailable}) {
    SCOPED_TRACE(toString(capability).toStdString());
    notifier->capability = capability;
    EXPECT_EQ(check(space, {reminderSchedule(1, {2024, 5, 10}, 3)}, may7), std::vector<qint64>());
  }
  EXPECT_TRUE(notifier->shown.empty());
  EXPECT_TRUE(storedKeys().isEmpty());
}

TEST_F(ReminderCheck, ADeliveredOccurrenceIsShownOnceAndTheNextOneWhenItsWindowOpens) {
  ScheduledTransaction rent = reminderSchedule(17, {2024, 5, 10}, 3, u"Rent"_s);
  EXPECT_EQ(check(space, {rent, reminderSchedule(2, {2024, 5, 30}, 3)}, may7), std::vector<qint64>{17});
  ASSERT_EQ(notifier->shown.size(), 1U);
  EXPECT_EQ(notifier->shown[0].title, u"Upcoming scheduled transaction"_s);
  EXPECT_EQ(notifier->shown[0].body, u"Rent \u2014 due 05/10/2024."_s);
  EXPECT_EQ(notifier->shown[0].id, reminderNotificationId(space, 17));
  EXPECT_EQ(loadNotifiedKeys(*preferences, space), (std::set<QString>{u"17:2024-05-10T00:00:00.000"_s}));

  EXPECT_EQ(check(space, {rent}, may7), std::vector<qint64>());
  EXPECT_EQ(check(space, {rent}, {2024, 5, 20}), std::vector<qint64>()) << "delivered stays delivered";
  EXPECT_EQ(notifier->shown.size(), 1U);

  // Posted: the next occurrence starts afresh and the old key goes.
  rent.nextDate = QDate(2024, 6, 10);
  EXPECT_EQ(check(space, {rent}, {2024, 6, 6}), std::vector<qint64>());
  EXPECT_EQ(check(space, {rent}, {2024, 6, 7}), std::vector<qint64>{17});
  EXPECT_EQ(notifier->shown.size(), 2U);
  EXPECT_EQ(loadNotifiedKeys(*preferences, space), (std::set<QString>{u"17:2024-06-10T00:00:00.000"_s}));
}

TEST_F(ReminderCheck, AnUnconfirmedOccurrenceWaitsForTheNextDayAndAFailedOneForTheNextCheck) {
  const ScheduledTransaction a = reminderSchedule(1, {2024, 5, 9}, 5);
  const ScheduledTransaction b = reminderSchedule(2, {2024, 5, 9}, 5);
  notifier->outcomes = {ReminderShowResult::unconfirmed, ReminderShowResult::failed};
  EXPECT_EQ(check(space, {a, b}, may7), (std::vector<qint64>{1, 2}));
  EXPECT_EQ(shownIds(), (std::vector<int>{reminderNotificationId(space, 1), reminderNotificationId(space, 2)}));
  EXPECT_TRUE(loadNotifiedKeys(*preferences, space).empty());
  EXPECT_EQ(loadUnconfirmedMarkers(*preferences, space),
            (std::map<QString, QString>{{u"1:2024-05-09T00:00:00.000"_s, u"2024-05-07"_s}}));

  // The same day: the unconfirmed one is due but not shown again; the
  // failed one is tried again and delivered now.
  notifier->shown.clear();
  EXPECT_EQ(check(space, {a, b}, may7), (std::vector<qint64>{1, 2}));
  EXPECT_EQ(shownIds(), std::vector<int>{reminderNotificationId(space, 2)});

  notifier->shown.clear();
  EXPECT_EQ(check(space, {a, b}, {2024, 5, 8}), std::vector<qint64>{1});
  EXPECT_EQ(shownIds(), std::vector<int>{reminderNotificationId(space, 1)});
  EXPECT_EQ(loadNotifiedKeys(*preferences, space).size(), 2U);
}

TEST_F(ReminderCheck, EachDocumentAndPortfolioRemembersItsOwnOccurrences) {
  const ScheduledTransaction rent = reminderSchedule(5, {2024, 5, 8}, 2);
  for (const QString& each : {space, u"/docs/home.pvdb::2"_s, u"default::1"_s}) {
    SCOPED_TRACE(each.toStdString());
    EXPECT_EQ(check(each, {rent}, may7), std::vector<qint64>{5});
  }
  EXPECT_EQ(notifier->shown.size(), 3U);
  EXPECT_EQ(check(u"default::1"_s, {rent}, may7), std::vector<qint64>());
  EXPECT_NE(reminderNotificationId(space, 5), reminderNotificationId(u"default::1"_s, 5));
}

TEST_F(ReminderCheck, AFailingNotifierFailsTheCheckAndStoresNothing) {
  notifier->holdAvailability = true;
  QFuture<std::vector<ScheduledTransaction>> run = runReminderCheck(
      LoftdeskDateFormat(), space, notifier, preferences, localNoon(may7), {reminderSchedule(1, {2024, 5, 8}, 2)});
  ASSERT_TRUE(testsupport::spinUntil([&] { return notifier->heldCount() == 1; }));
  notifier->failAvailability();
  ASSERT_TRUE(testsupport::spinUntil([&] { return run.isFinished(); }));
  EXPECT_NE(failureOf(run), nullptr);
  EXPECT_TRUE(notifier->shown.empty());
  EXPECT_TRUE(storedKeys().isEmpty());
}

TEST_F(ReminderCheck, UnreadableStoredEntriesReadAsEmpty) {
  const QString markers = QString::fromLatin1(kReminderUnconfirmedShownPrefix) + space;
  const QString keys = QString::fromLatin1(kReminderNotifiedKeysPrefix) + space;
  struct Case {
    const char* what;
    QVariant stored;
  };
  const Case cases[] = {{"not JSON", u"{\"1:2024"_s},
                        {"not an object", u"[\"2024-05-07\"]"_s},
                        {"a value that is not a text", u"{\"a\":\"2024-05-07\",\"b\":7}"_s},
                        {"another kind of value", QByteArray("\x01\x02")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(path);
    {
      QSettings settings(path, QSettings::IniFormat);
      settings.setValue(markers, c.stored);
      settings.setValue(keys, QByteArray("\x01"));
    }
    EXPECT_TRUE(loadUnconfirmedMarkers(*preferences, space).empty());
    EXPECT_TRUE(loadNotifiedKeys(*preferences, space).empty());
  }
  // A readable store gives what it holds; a store that cannot be read at
  // all (a folder in the file's place) gives nothing and keeps nothing.
  QFile::remove(path);
  preferences->setText(markers, u"{\"1:2024-05-08T00:00:00.000\":\"2024-05-07\"}"_s);
  preferences->setTextList(keys, {u"one"_s});
  EXPECT_EQ(loadUnconfirmedMarkers(*preferences, space).size(), 1U);
  EXPECT_EQ(loadNotifiedKeys(*preferences, space), std::set<QString>{u"one"_s});

  const auto unreadable = std::make_shared<QSettingsReminderPreferences>(folder.path());
  EXPECT_TRUE(loadNotifiedKeys(*unreadable, space).empty());
  EXPECT_FALSE(reminderPermissionAsked(*unreadable));
  markReminderPermissionAsked(*unreadable);
  preferences = unreadable;
  EXPECT_EQ(check(space, {reminderSchedule(1, {2024, 5, 8}, 2)}, may7), std::vector<qint64>{1})
      << "shown; the writes drop";
  EXPECT_EQ(check(space, {reminderSchedule(1, {2024, 5, 8}, 2)}, may7), std::vector<qint64>{1});
}

TEST(ReminderPreferences, KeepListsTextsAndTheAskedFlagInAnIniFile) {
  const QTemporaryDir folder;
  const QString path = QDir(folder.path()).filePath(u"prefs.ini"_s);
  QSettingsReminderPreferences preferences(path);
  EXPECT_EQ(preferences.textList(u"k::/a/b.pvdb::1"_s), std::nullopt);
  EXPECT_FALSE(reminderPermissionAsked(preferences));
  for (const QStringList& list : {QStringList(), QStringList{u"1:2024-05-01T00:00:00.000"_s},
                                  QStringList{u"a"_s, u"b, c"_s}}) {
    preferences.setTextList(u"k::/a/b.pvdb::1"_s, list);
    // Read back by another object, from the file.
    EXPECT_EQ(QSettingsReminderPreferences(path).textList(u"k::/a/b.pvdb::1"_s), list);
  }
  markReminderPermissionAsked(preferences);
  EXPECT_TRUE(reminderPermissionAsked(QSettingsReminderPreferences(path)));
  {
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(kReminderPermissionAskedPreference), u"perhaps"_s);
  }
  EXPECT_FALSE(reminderPermissionAsked(preferences)) << "unreadable counts as not asked";
}

}  // namespace
}  // namespace pv
