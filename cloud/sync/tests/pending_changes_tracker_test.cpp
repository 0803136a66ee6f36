#include "cloud/sync/pending_changes_tracker.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <mutex>

#include "app/state/telemetry.h"
#include "cloud/sync/tests/sync_document.h"
#include "core/calendar_day.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/sync_cursor.h"

namespace pv {
namespace {

using testsupport::spinUntil;

class RecordingCrashReporter final : public CrashReporter {
 public:
  void recordError(const std::exception_ptr&, const QString&, const CrashReportOptions& options) override {
    const std::lock_guard lock(mutex);
    contexts << options.context.value_or(QString());
  }
  void recordFrameworkError(const std::exception_ptr&, const QString&) override {}
  void recordAnomaly(const QString&, const TelemetryParams&) override {}
  QStringList reported() {
    const std::lock_guard lock(mutex);
    return contexts;
  }

  std::mutex mutex;
  QStringList contexts;
};

class PendingChangesTrackerTest : public testsupport::SyncDocument {
 protected:
  void tag(qint64 id, const std::optional<QString>& uid, std::optional<qint64> updatedAt,
           std::optional<qint64> deletedAt = std::nullopt) {
    exec("INSERT INTO tags (id, name, uid, updated_at, deleted_at) VALUES (?, 'Tag', ?, ?, ?)",
         {id, uid ? SqlValue(*uid) : SqlValue(SqlNull{}), nullable(updatedAt), nullable(deletedAt)});
  }
  // A plain write to a table, told to the listeners as a stamped write is.
  void toldWrite(const QString& sql, const QString& table) {
    db->run<void>([sql, table](Connection& c) {
        c.execute(sql);
        c.noteWritten(table);
      }).waitForFinished();
  }
  static SqlValue nullable(std::optional<qint64> value) { return value ? SqlValue(*value) : SqlValue(SqlNull{}); }
  std::optional<QString> cursorOf(const char* table) { return setting(syncCursorSettingKey(QString::fromLatin1(table))); }

  std::shared_ptr<RecordingCrashReporter> reporter = std::make_shared<RecordingCrashReporter>();
  PendingChangesTracker tracker{*db, clock, reporter};
};

TEST_F(PendingChangesTrackerTest, RowsAreQueuedWithTheLaterStampAndTheirDeletionFlag) {
  struct Case {
    qint64 id;
    const char* uid;  // nullptr: none
    std::optional<qint64> updatedAt;
    std::optional<qint64> deletedAt;
    std::optional<std::pair<qint64, bool>> queued;
  };
  const Case cases[] = {
      {1, "deleted-later", 100, 120, std::pair{qint64{120}, true}},
      {2, "deleted-earlier", 100, 90, std::pair{qint64{100}, true}},
      {3, "live", 110, std::nullopt, std::pair{qint64{110}, false}},
      {4, nullptr, 500, std::nullopt, std::nullopt},  // no uid: not queued, cursor stays below it
  };
  for (const Case& c : cases) tag(c.id, c.uid ? std::optional(QString::fromLatin1(c.uid)) : std::nullopt, c.updatedAt, c.deletedAt);
  tracker.scanNow().waitForFinished();
  for (const Case& c : cases) {
    if (c.uid == nullptr) continue;
    SCOPED_TRACE(c.uid);
    EXPECT_EQ(queued(QString::fromLatin1(c.uid)), c.queued);
  }
  EXPECT_EQ(integer("SELECT COUNT(*) FROM pending_changes WHERE record_type = 'Tag'"), 3);
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("120"));

  // Restored after its delete: queued live.
  toldWrite("UPDATE tags SET deleted_at = NULL, updated_at = 130 WHERE id = 1", "tags");
  tracker.scanNow().waitForFinished();
  EXPECT_EQ(queued(QStringLiteral("deleted-later")), (std::pair{qint64{130}, false}));
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("130"));
}

TEST_F(PendingChangesTrackerTest, ATableWithNothingAboveItsCursorKeepsItsSettingUntouched) {
  tag(1, QStringLiteral("t1"), 100);
  tracker.scanNow().waitForFinished();
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("100"));
  EXPECT_FALSE(cursorOf("payees").has_value());  // never had a row above 0

  exec("DELETE FROM pending_changes");
  db->setSetting(syncCursorSettingKey(QStringLiteral("tags")), QStringLiteral("1e2")).waitForFinished();
  tracker.scanNow().waitForFinished();
  // Unreadable counts as 0, so the row is found again; the cursor is rewritten.
  EXPECT_EQ(queued(QStringLiteral("t1")), (std::pair{qint64{100}, false}));
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("100"));
  exec("DELETE FROM pending_changes");
  tracker.scanNow().waitForFinished();
  EXPECT_EQ(queueLength(), 0);  // nothing above any cursor now
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("100"));
}

TEST_F(PendingChangesTrackerTest, TheEchoOfThePullsOwnWriteIsHeldOutAndEveryMetMarkGoes) {
  tag(1, QStringLiteral("echo"), 200);
  tag(2, QStringLiteral("edited-since"), 210);
  tracker.recordEchoMark(QStringLiteral("echo"), QStringLiteral("tags"), 200);
  tracker.recordEchoMark(QStringLiteral("edited-since"), QStringLiteral("tags"), 205);
  EXPECT_TRUE(tracker.hasEchoMark(QStringLiteral("echo"), 200));
  EXPECT_FALSE(tracker.hasEchoMark(QStringLiteral("echo"), 201));

  tracker.scanNow().waitForFinished();
  EXPECT_FALSE(queued(QStringLiteral("echo")).has_value());
  EXPECT_EQ(queued(QStringLiteral("edited-since")), (std::pair{qint64{210}, false}));
  EXPECT_FALSE(tracker.hasEchoMark(QStringLiteral("echo"), 200));
  EXPECT_FALSE(tracker.hasEchoMark(QStringLiteral("edited-since"), 205));
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("210"));
}

TEST_F(PendingChangesTrackerTest, MarksAtOrBelowTheirTablesCursorAreDropped) {
  tag(1, QStringLiteral("t1"), 150);
  tracker.scanNow().waitForFinished();
  tracker.recordEchoMark(QStringLiteral("below"), QStringLiteral("tags"), 100);
  tracker.recordEchoMark(QStringLiteral("at"), QStringLiteral("tags"), 150);
  tracker.recordEchoMark(QStringLiteral("above"), QStringLiteral("tags"), 151);
  tracker.recordEchoMark(QStringLiteral("no-cursor"), QStringLiteral("payees"), 1);
  tracker.dropEchoMarksAtOrBelowCursor().waitForFinished();
  EXPECT_FALSE(tracker.hasEchoMark(QStringLiteral("below"), 100));
  EXPECT_FALSE(tracker.hasEchoMark(QStringLiteral("at"), 150));
  EXPECT_TRUE(tracker.hasEchoMark(QStringLiteral("above"), 151));
  EXPECT_TRUE(tracker.hasEchoMark(QStringLiteral("no-cursor"), 1));
}

TEST_F(PendingChangesTrackerTest, NaturalKeyTablesWaitUntilReleasedForAConfirmedKey) {
  exec("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar'), (2, 'EUR', 'Euro')");
  exec("INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
       "VALUES (1, 1, 2, ?, '1.1', 'rate', 300)",
       {storedSecondsOfCalendarDay(2024, 3, 1)});
  tracker.scanNow().waitForFinished();
  EXPECT_FALSE(queued(QStringLiteral("rate")).has_value());
  EXPECT_FALSE(cursorOf("exchange_rates").has_value());

  releaseNaturalKeyTables();
  tracker.scanNow().waitForFinished();
  EXPECT_EQ(queued(QStringLiteral("rate")), (std::pair{qint64{300}, false}));
  EXPECT_EQ(cursorOf("exchange_rates"), QStringLiteral("300"));
}

TEST_F(PendingChangesTrackerTest, LivePricesOlderThanTheWindowAreNotQueuedButTheirDeletionsAre) {
  // Local midnight just past in Auckland: today there is already 1 April.
  const testing::ScopedLocalZone zone("Pacific/Auckland");
  const FakeClock aucklandClock(QDateTime(QDate(2024, 3, 31), QTime(11, 30), Qt::UTC));  // 1 April 00:30 in Auckland
  PendingChangesTracker priced(*db, aucklandClock);
  releaseNaturalKeyTables();
  exec("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', 'inv', 1)");
  const QDate today(2024, 4, 1);
  struct Case {
    const char* uid;
    int daysAgo;
    bool queued;
  };
  const Case cases[] = {{"401-days", 401, false}, {"400-days", 400, true}, {"yesterday", 1, true}};
  qint64 id = 1;
  for (const Case& c : cases) {
    exec("INSERT INTO investment_prices (id, investment_id, date, price, uid, updated_at) VALUES (?, 1, ?, '1', ?, 400)",
         {id++, storedSecondsOfCalendarDay(today.addDays(-c.daysAgo)), QString::fromLatin1(c.uid)});
  }
  EXPECT_EQ(priceWindowFloorSecs(aucklandClock), storedSecondsOfCalendarDay(today.addDays(-400)));
  priced.scanNow().waitForFinished();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uid);
    EXPECT_EQ(queued(QString::fromLatin1(c.uid)).has_value(), c.queued);
  }
  EXPECT_EQ(cursorOf("investment_prices"), QStringLiteral("400"));

  toldWrite("UPDATE investment_prices SET deleted_at = 410 WHERE uid = '401-days'", "investment_prices");
  priced.scanNow().waitForFinished();
  EXPECT_EQ(queued(QStringLiteral("401-days")), (std::pair{qint64{410}, true}));
}

TEST_F(PendingChangesTrackerTest, RequeueAllQueuesEveryRowAgainWithItsCurrentStamp) {
  tag(1, QStringLiteral("live"), 100);
  tag(2, QStringLiteral("gone"), 100, 150);
  tag(3, QStringLiteral("unstamped"), std::nullopt);
  tag(4, std::nullopt, 160);
  tracker.scanNow().waitForFinished();
  exec("DELETE FROM pending_changes");
  exec("INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES ('live', 'Tag', 50, 1)");

  tracker.requeueAll().waitForFinished();
  EXPECT_EQ(queued(QStringLiteral("live")), (std::pair{qint64{100}, false}));
  EXPECT_EQ(queued(QStringLiteral("gone")), (std::pair{qint64{150}, true}));
  EXPECT_EQ(queued(QStringLiteral("p1")), (std::pair{qint64{1}, false}));  // the main portfolio
  EXPECT_EQ(queued(QStringLiteral("a1")), (std::pair{qint64{1}, false}));
  EXPECT_FALSE(queued(QStringLiteral("unstamped")).has_value());
  EXPECT_EQ(queueLength(), 4);
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("150"));
  EXPECT_EQ(cursorOf("payees"), QStringLiteral("0"));  // reset, with nothing above it
}

TEST_F(PendingChangesTrackerTest, StartScansEverythingThenEachWrittenSyncableTableUntilStopped) {
  tag(1, QStringLiteral("before-start"), 100);
  tracker.start();
  tracker.start();  // a second start adds no listener
  ASSERT_TRUE(spinUntil([&] { return queued(QStringLiteral("before-start")).has_value(); }));

  toldWrite("INSERT INTO tags (id, name, uid, updated_at) VALUES (2, 'Tag', 'written', 200)", "tags");
  ASSERT_TRUE(spinUntil([&] { return queued(QStringLiteral("written")).has_value(); }));

  // A rebuilt tracker starts while the old one stops: each has its own watch.
  PendingChangesTracker next(*db, clock, reporter);
  next.start();
  tracker.stop().waitForFinished();
  EXPECT_FALSE(tracker.started());
  toldWrite("INSERT INTO tags (id, name, uid, updated_at) VALUES (3, 'Tag', 'after-rebuild', 300)", "tags");
  ASSERT_TRUE(spinUntil([&] { return queued(QStringLiteral("after-rebuild")).has_value(); }));

  next.stop().waitForFinished();
  toldWrite("INSERT INTO tags (id, name, uid, updated_at) VALUES (4, 'Tag', 'after-stop', 400)", "tags");
  // The notice is posted before the write's future finishes; a scan it
  // launched would run before this task.
  ASSERT_TRUE(testsupport::passPostedEvents());
  db->run<void>([](Connection&) {}).waitForFinished();
  EXPECT_FALSE(queued(QStringLiteral("after-stop")).has_value());
  EXPECT_TRUE(reporter->reported().isEmpty());
}

TEST_F(PendingChangesTrackerTest, AFailedLaunchedScanIsReportedKeepsItsCursorAndRunsAgainOnTheNextWrite) {
  tag(1, QStringLiteral("t1"), 100);
  tracker.scanNow().waitForFinished();
  exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON pending_changes BEGIN SELECT RAISE(ABORT, 'refused'); END");
  tracker.start();
  toldWrite("INSERT INTO tags (id, name, uid, updated_at) VALUES (2, 'Tag', 't2', 200)", "tags");
  ASSERT_TRUE(spinUntil([&] { return !reporter->reported().isEmpty(); }));
  EXPECT_EQ(reporter->reported().front(), QStringLiteral("pendingChangesScan"));
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("100"));
  EXPECT_FALSE(queued(QStringLiteral("t2")).has_value());

  exec("DROP TRIGGER refuse");
  toldWrite("UPDATE payees SET name = name", "tags");
  ASSERT_TRUE(spinUntil([&] { return queued(QStringLiteral("t2")).has_value(); }));
  EXPECT_EQ(cursorOf("tags"), QStringLiteral("200"));
}

TEST_F(PendingChangesTrackerTest, ResetSyncCursorStartsThePullOver) {
  const QString uid = QString::fromLatin1(testsupport::kTestDocumentUid);
  db->setSetting(settingKeys::lastSyncedAt(uid), QStringLiteral("999")).waitForFinished();
  db->setSetting(settingKeys::lastSyncedAtRecordUid(uid), QStringLiteral("r")).waitForFinished();
  db->setSetting(settingKeys::lastSyncedAtFloor(uid), QStringLiteral("900")).waitForFinished();
  db->setSetting(settingKeys::keyHoldSince(uid), QStringLiteral("5")).waitForFinished();
  db->setSetting(settingKeys::keySkippedFloor(uid), QStringLiteral("3:800")).waitForFinished();
  db->setSetting(skippedRecordStampKey(QStringLiteral("x")), QStringLiteral("7")).waitForFinished();
  db->setSetting(syncCursorSettingKey(QStringLiteral("tags")), QStringLiteral("42")).waitForFinished();

  resetSyncCursor(*db, uid).waitForFinished();
  EXPECT_EQ(setting(settingKeys::lastSyncedAt(uid)), QStringLiteral("0"));
  EXPECT_EQ(setting(settingKeys::lastSyncedAtRecordUid(uid)), QString());
  EXPECT_EQ(setting(settingKeys::lastSyncedAtFloor(uid)), QStringLiteral("0"));
  EXPECT_FALSE(setting(settingKeys::keyHoldSince(uid)).has_value());
  EXPECT_FALSE(setting(settingKeys::keySkippedFloor(uid)).has_value());
  EXPECT_FALSE(setting(skippedRecordStampKey(QStringLiteral("x"))).has_value());
  EXPECT_EQ(setting(syncCursorSettingKey(QStringLiteral("tags"))), QStringLiteral("42"));  // capture's, not the pull's
}

}  // namespace
}  // namespace pv
