#include "app/state/state_container.h"
#include "schedule/reminder_check_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

#include "app/preferences/document_preferences.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/ledger_values.h"
#include "app/tests/test_documents.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/testing/test_database.h"
#include "schedule/reminder_check.h"
#include "schedule/reminder_due.h"
#include "schedule/reminder_preferences.h"
#include "schedule/reminder_state.h"
#include "schedule/tests/fake_reminder_notifier.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using testsupport::FakeReminderNotifier;
using testsupport::spinUntil;
using Schedules = AsyncValue<std::vector<ScheduledTransaction>>;

ScheduledTransaction dueSoon(qint64 id) {
  return ScheduledTransaction{.id = id, .anchorDate = {2024, 5, 8}, .nextDate = {2024, 5, 8}, .reminderLeadDays = 3};
}

// Lets settled answers reach the service.
void drain() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

class ReminderChecks : public ::testing::Test {
 protected:
  ReminderChecks() {
    testsupport::ensureApplication();
    notifier->holdAvailability = true;
  }
  std::unique_ptr<ReminderCheckService> service(bool sessionClosed = false) {
    auto made = std::make_unique<ReminderCheckService>(ReminderCheckSetup{
        .notifier = notifier,
        .preferences = preferences,
        .clock = clock,
        .space = u"default::1"_s,
        .sessionClosed = sessionClosed,
        .failed = [this](const std::exception_ptr&) { failures.push_back(current != nullptr && current->running()); }});
    current = made.get();
    return made;
  }

  testing::ScopedLocalZone zone{"UTC"};
  QTemporaryDir folder;
  std::shared_ptr<ReminderPreferences> preferences =
      std::make_shared<QSettingsReminderPreferences>(QDir(folder.path()).filePath(u"prefs.ini"_s));
  std::shared_ptr<FakeReminderNotifier> notifier = std::make_shared<FakeReminderNotifier>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 5, 7), QTime(9, 0), QTimeZone::utc()));
  ReminderCheckService* current = nullptr;
  std::vector<bool> failures;  // whether the service was still running when told
};

TEST_F(ReminderChecks, RunOneAfterAnotherWithOneFollowUpForAnyNumberOfRequests) {
  const std::unique_ptr<ReminderCheckService> checks = service();
  checks->start();
  checks->requestCheck();
  EXPECT_EQ(notifier->availabilityAsked, 0) << "nothing to check while the schedules load";
  checks->schedulesChanged(Schedules::data({dueSoon(1)}));
  EXPECT_EQ(notifier->availabilityAsked, 1);

  checks->schedulesChanged(Schedules::data({dueSoon(1), dueSoon(2)}));
  checks->requestCheck();
  clock->advance(ReminderCheckService::kInterval);
  EXPECT_EQ(notifier->availabilityAsked, 1) << "a check is running";
  notifier->releaseAvailability();
  ASSERT_TRUE(spinUntil([&] { return notifier->availabilityAsked == 2; }));
  EXPECT_EQ(notifier->shown.size(), 1U);

  notifier->releaseAvailability();
  ASSERT_TRUE(spinUntil([&] { return !checks->running(); }));
  drain();
  EXPECT_EQ(notifier->availabilityAsked, 2) << "exactly one follow-up";
  EXPECT_EQ(notifier->shown.size(), 2U) << "the follow-up saw the newest schedules";

  clock->advance(ReminderCheckService::kInterval - 1s);
  EXPECT_EQ(notifier->availabilityAsked, 2);
  clock->advance(1s);
  EXPECT_EQ(notifier->availabilityAsked, 3) << "every 1800 s";
  notifier->releaseAvailability();
  ASSERT_TRUE(spinUntil([&] { return !checks->running(); }));

  checks->dispose();
  clock->advance(ReminderCheckService::kInterval * 3);
  checks->requestCheck();
  EXPECT_EQ(notifier->availabilityAsked, 3) << "nothing after dispose";
  EXPECT_EQ(clock->pendingTimers(), 0);
}

TEST_F(ReminderChecks, AFailedCheckIsReportedAfterItsBookkeepingAndTheNextStillRuns) {
  const std::unique_ptr<ReminderCheckService> checks = service();
  checks->schedulesChanged(Schedules::data({dueSoon(1)}));
  checks->requestCheck();
  notifier->failAvailability();
  ASSERT_TRUE(spinUntil([&] { return failures.size() == 1; }));
  EXPECT_EQ(failures, std::vector<bool>{true}) << "the follow-up had already started";
  notifier->releaseAvailability();
  ASSERT_TRUE(spinUntil([&] { return !checks->running(); }));
  EXPECT_EQ(notifier->shown.size(), 1U);
  EXPECT_EQ(failures.size(), 1U);
}

TEST_F(ReminderChecks, DoNothingForAClosedSessionOrADisposedService) {
  const std::unique_ptr<ReminderCheckService> closed = service(true);
  closed->start();
  closed->schedulesChanged(Schedules::data({dueSoon(1)}));
  clock->advance(ReminderCheckService::kInterval);
  EXPECT_EQ(notifier->availabilityAsked, 0);

  // A service rebuilt while its check runs starts no other.
  const std::unique_ptr<ReminderCheckService> old = service();
  old->schedulesChanged(Schedules::data({dueSoon(1)}));
  old->requestCheck();
  old->dispose();
  notifier->releaseAvailability();
  ASSERT_TRUE(spinUntil([&] { return !old->running(); }));
  drain();
  EXPECT_EQ(notifier->availabilityAsked, 1);
}

// The service as the state graph makes it, over a real document.
class ReminderCheckState : public ::testing::Test {
 protected:
  ReminderCheckState() {
    testsupport::ensureApplication();
    for (const auto& document : {one, two}) {
      write(*document, u"INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1), "
                       u"(2, 'Side', 'p2', 1)"_s);
      write(*document, u"INSERT INTO accounts (id, name, uid, updated_at) VALUES (1, 'Cash', 'a1', 1)"_s);
    }
  }
  static void write(AppDatabase& db, const QString& sql) {
    db.transaction<void>([sql](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        tx.connection().noteWritten(u"scheduled_transactions"_s);
      }).waitForFinished();
  }
  // A monthly withdrawal of portfolio `portfolio`.
  static void addSchedule(AppDatabase& db, qint64 id, qint64 portfolio, qint64 leadDays, QDate next = {2024, 5, 8}) {
    const qint64 day = QDateTime(next, QTime(10, 0), QTimeZone::utc()).toSecsSinceEpoch();
    write(db, u"INSERT INTO scheduled_transactions (id, portfolio_id, account_id, type, amount, frequency_code, "
              u"anchor_date, next_date, reminder_lead_days, comment, updated_at) "
              u"VALUES (%1, %2, 1, %3, '10', %4, %5, %5, %6, 'Rent', 1)"_s
                  .arg(id)
                  .arg(portfolio)
                  .arg(code(TransactionType::withdrawal))
                  .arg(code(FrequencyType::oneMonth))
                  .arg(day)
                  .arg(leadDays));
  }
  void open(const std::shared_ptr<AppDatabase>& db, const QString& path, bool closed = false) {
    container.controller(documentManagerProvider).setSession({db, path, closed});
  }
  std::shared_ptr<ReminderCheckService> checks() { return container.read(reminderCheckServiceProvider); }

  testing::ScopedLocalZone zone{"UTC"};
  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> one = documents.open("one.pvdb");
  std::shared_ptr<AppDatabase> two = documents.open("two.pvdb");
  QTemporaryDir folder;
  std::shared_ptr<ReminderPreferences> preferences =
      std::make_shared<QSettingsReminderPreferences>(QDir(folder.path()).filePath(u"prefs.ini"_s));
  std::shared_ptr<FakeReminderNotifier> notifier = std::make_shared<FakeReminderNotifier>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 5, 7), QTime(9, 0), QTimeZone::utc()));
  StateContainer container{{
      Override::of(reminderNotifierProvider,
                   ComputedProvider<std::shared_ptr<ReminderNotifier>>(
                       u"reminderNotifierProvider"_s, [this](Ref&) -> std::shared_ptr<ReminderNotifier> { return notifier; })),
      Override::of(reminderPreferencesProvider,
                   ComputedProvider<std::shared_ptr<ReminderPreferences>>(
                       u"reminderPreferencesProvider"_s,
                       [this](Ref&) -> std::shared_ptr<ReminderPreferences> { return preferences; })),
      Override::of(reminderClockProvider, ComputedProvider<std::shared_ptr<Clock>>(
                                              u"reminderClockProvider"_s,
                                              [this](Ref&) -> std::shared_ptr<Clock> { return clock; })),
  }};
};

TEST_F(ReminderCheckState, ChecksTheActivePortfolioOfTheOpenDocumentAsItsSchedulesChange) {
  addSchedule(*one, 1, 1, 3);
  addSchedule(*one, 2, 2, 3);
  const StateSubscription kept = container.listen(reminderCheckServiceProvider, [](const auto*, const auto&) {});
  open(one, u"/docs/one.pvdb"_s);
  ASSERT_TRUE(spinUntil([&] { return notifier->shown.size() == 1; }));
  EXPECT_EQ(checks()->space(), u"/docs/one.pvdb::1"_s);
  EXPECT_EQ(notifier->shown[0].id, reminderNotificationId(u"/docs/one.pvdb::1"_s, 1));
  EXPECT_EQ(notifier->shown[0].body, u"Rent \u2014 due 05/08/2024."_s);

  addSchedule(*one, 3, 1, 1, {2024, 5, 9});  // its window opens tomorrow
  addSchedule(*one, 4, 1, 2);
  ASSERT_TRUE(spinUntil([&] { return notifier->shown.size() == 2; }));
  EXPECT_EQ(notifier->shown[1].id, reminderNotificationId(u"/docs/one.pvdb::1"_s, 4));

  clock->advance(24h);
  ASSERT_TRUE(spinUntil([&] { return notifier->shown.size() == 3; }));
  EXPECT_EQ(notifier->shown[2].id, reminderNotificationId(u"/docs/one.pvdb::1"_s, 3)) << "found by the periodic check";

  // Another portfolio has its own schedules and its own namespace.
  container.controller(activePortfolioProvider).set(2);
  ASSERT_TRUE(spinUntil([&] { return notifier->shown.size() == 4; }));
  EXPECT_EQ(checks()->space(), u"/docs/one.pvdb::2"_s);
  EXPECT_EQ(notifier->shown[3].id, reminderNotificationId(u"/docs/one.pvdb::2"_s, 2));
}

TEST_F(ReminderCheckState, AnotherDocumentGetsItsOwnServiceAndAClosedOneNone) {
  addSchedule(*one, 1, 1, 3);
  addSchedule(*two, 1, 1, 3);
  const StateSubscription kept = container.listen(reminderCheckServiceProvider, [](const auto*, const auto&) {});
  open(one, u"/docs/one.pvdb"_s);
  ASSERT_TRUE(spinUntil([&] { return notifier->shown.size() == 1; }));
  const std::shared_ptr<ReminderCheckService> first = checks();

  open(two, QString());
  ASSERT_TRUE(spinUntil([&] { return notifier->shown.size() == 2; })) << "the same schedule id, another document";
  EXPECT_EQ(checks()->space(), u"default::1"_s);
  EXPECT_NE(checks(), first);

  const int asked = notifier->availabilityAsked;
  open(two, QString(), true);
  addSchedule(*two, 2, 1, 3);
  clock->advance(ReminderCheckService::kInterval);
  drain();
  EXPECT_EQ(notifier->availabilityAsked, asked);
  EXPECT_EQ(notifier->shown.size(), 2U);
}

}  // namespace
}  // namespace pv
