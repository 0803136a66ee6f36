// The sync queue tables' contract: queued changes, parked records and
// pending relinks, including relink entries from a tampered file.
#include "database/stamps/sync_queue.h"

#include <gtest/gtest.h>

#include <set>

#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/syncable_tables.h"
#include "database/stamps/pending_relink.h"
#include "database/tables/account_groups_table.h"
#include "database/tables/mileage_rates_table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/segments_table.h"
#include "database/tables/sync_pending_relink_table.h"
#include "database/tables/trips_table.h"
#include "database/tables/vehicles_table.h"
#include "database/testing/test_database.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::TestDatabase;

const QString kUid = QStringLiteral("0123456789abcdef0123456789abcdef");
using testing::atSecond;

class SyncQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.execute("CREATE TABLE transactions (id INTEGER PRIMARY KEY);");
    for (const TableBase* table : std::initializer_list<const TableBase*>{
             &portfolios, &groups, &vehicles, &rates, &trips, &segments, &pending, &apply, &relink}) {
      connection.execute(table->createStatement());
    }
  }

  std::vector<PendingChange> queued() { return readPendingChanges(connection, pending); }

  qint64 integer(const QString& sql) {
    Statement statement = connection.prepare(sql);
    EXPECT_TRUE(statement.step());
    return statement.row().isNull(0) ? -1 : statement.row().integer(0);
  }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  PortfoliosTable portfolios{database};
  AccountGroupsTable groups{database};
  VehiclesTable vehicles{database};
  MileageRatesTable rates{database};
  TripsTable trips{database};
  SegmentsTable segments{database};
  PendingChangesTable pending{database};
  SyncPendingApplyTable apply{database};
  SyncPendingRelinkTable relink{database};
};

TEST_F(SyncQueue, CaptureQueuesTheLaterStampAndTheDeletionFlag) {
  queueCapturedChange(connection, kUid, "Trip", atSecond(100), std::nullopt);
  queueCapturedChange(connection, "b", "Vehicle", atSecond(300), atSecond(200));
  queueCapturedChange(connection, kUid, "Trip", atSecond(100), atSecond(150));  // replaces the first
  EXPECT_THROW(queueCapturedChange(connection, "c", "Trip", std::nullopt, std::nullopt), ArgumentError);
  const std::vector<PendingChange> changes = queued();
  ASSERT_EQ(changes.size(), 2U);
  EXPECT_EQ(changes[0], (PendingChange{kUid, "Trip", StoredMoment(150), true}));
  EXPECT_EQ(changes[1], (PendingChange{"b", "Vehicle", StoredMoment(300), true}));
}

TEST_F(SyncQueue, PurgeRequeueAndRekeyKeepTheirOwnConflictRules) {
  requeueChange(connection, "a", "Trip", atSecond(500), false);
  requeueChange(connection, "a", "Vehicle", atSecond(400), true);  // only the stamp may move, and not backwards
  EXPECT_EQ(queued().front(), (PendingChange{"a", "Trip", StoredMoment(500), false}));
  requeueChange(connection, "a", "Vehicle", atSecond(600), true);
  EXPECT_EQ(queued().front(), (PendingChange{"a", "Trip", StoredMoment(600), false}));

  const QString purged[] = {QStringLiteral("a"), QStringLiteral("p")};
  queuePurgedRows(connection, "Goal", purged, atSecond(700));
  EXPECT_EQ(queued(),
            (std::vector<PendingChange>{{"a", "Goal", StoredMoment(700), true}, {"p", "Goal", StoredMoment(700), true}}));

  queueCapturedChange(connection, "new", "Trip", atSecond(50), std::nullopt);
  queueRekey(connection, "Trip", "p", "new", atSecond(800), atSecond(900));
  EXPECT_EQ(queued(), (std::vector<PendingChange>{{"new", "Trip", StoredMoment(50), false},
                                                  {"a", "Goal", StoredMoment(700), true},
                                                  {"p", "Trip", StoredMoment(900), true}}));
}

TEST_F(SyncQueue, PushClearsAnEntryOnlyWhenItWasNotRestampedMeanwhile) {
  queueCapturedChange(connection, kUid, "Trip", atSecond(200), std::nullopt);
  EXPECT_FALSE(clearPushedChange(connection, kUid, atSecond(199)));
  EXPECT_TRUE(clearPushedChange(connection, kUid, atSecond(200)));
  EXPECT_TRUE(queued().empty());
}

TEST_F(SyncQueue, RepairDropsNonOpaqueUidsOnlyAfterReUidingRows) {
  for (const char* uid : {"0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789abcdef", "short"}) {
    queueCapturedChange(connection, uid, "Trip", atSecond(1), std::nullopt);
  }
  EXPECT_EQ(dropNonOpaquePendingChanges(connection, 0), 0);
  EXPECT_EQ(queued().size(), 3U);
  EXPECT_EQ(dropNonOpaquePendingChanges(connection, 1), 2);
  ASSERT_EQ(queued().size(), 1U);
  EXPECT_EQ(queued().front().recordUid, kUid);
}

TEST_F(SyncQueue, NeverConnectedWhileBothQueuesAreEmpty) {
  EXPECT_TRUE(neverConnectedToSync(connection));
  markDeletionOfUnknownRecord(connection, "gone", "Trip", 1000);
  EXPECT_FALSE(neverConnectedToSync(connection));
}

TEST_F(SyncQueue, ParkingAgainReplacesOnlyWithAStampNotOlder) {
  parkRecord(connection, {"r", "Trip", -1500, "{\"a\":1}", ParkReason::missingParent, "vehicles:v1"});
  countRetryAttempt(connection);
  parkRecord(connection, {"r", "Vehicle", -1600, "{}", ParkReason::malformed, std::nullopt});  // older: ignored
  std::vector<SyncPendingApplyData> parked = parkedForRetry(connection, apply);
  ASSERT_EQ(parked.size(), 1U);
  // Truncated toward zero: -1.5 s is -1.
  EXPECT_EQ(parked[0], (SyncPendingApplyData{"r", "Trip", -1500, "{\"a\":1}", "missingParent", "vehicles:v1", 1, -1}));

  parkRecord(connection, {"r", "Vehicle", -1500, "{}", ParkReason::constraint, "NOT NULL"});
  parked = parkedForRetry(connection, apply);
  EXPECT_EQ(parked[0], (SyncPendingApplyData{"r", "Vehicle", -1500, "{}", "constraint", "NOT NULL", 1, -1}));
  EXPECT_THROW(parkRecord(connection, {"x", "Trip", 1, "{}", ParkReason::tombstoneOfNothing, std::nullopt}),
               ArgumentError);
}

TEST_F(SyncQueue, RetryPassesAndSummariesLeaveDeletionMarkersOut) {
  parkRecord(connection, {"b", "Trip", 20, "{}", ParkReason::missingParent, "vehicles:v"});
  parkRecord(connection, {"a", "Trip", 20, "{}", ParkReason::missingParent, "vehicles:v"});
  parkRecord(connection, {"c", "Trip", 10, "{}", ParkReason::parentGone, "vehicles:w"});
  parkRecord(connection, {"d", "Bogus", 5, "{}", ParkReason::unknownType, "Bogus"});
  markDeletionOfUnknownRecord(connection, "e", "Trip", 1);
  for (int pass = 0; pass < 3; ++pass) countRetryAttempt(connection);
  parkRecord(connection, {"f", "Trip", 30, "{}", ParkReason::missingParent, "vehicles:v"});

  std::vector<QString> order;
  for (const SyncPendingApplyData& entry : parkedForRetry(connection, apply)) order.push_back(entry.recordUid);
  EXPECT_EQ(order, (std::vector<QString>{"d", "c", "a", "b", "f"}));
  EXPECT_EQ(integer("SELECT attempts FROM sync_pending_apply WHERE record_uid = 'e'"), 0);
  EXPECT_EQ(summarizeParked(connection),
            (ParkedSummary{.missingParent = 3, .missingParentRetried = 2, .parentGone = 1, .other = 1}));

  EXPECT_FALSE(clearSettledRecord(connection, "a", 19));
  EXPECT_TRUE(clearSettledRecord(connection, "a", 20));
  EXPECT_EQ(parkReasonFromText("olderFormat"), ParkReason::olderFormat);
  EXPECT_EQ(parkReasonFromText("OlderFormat"), std::nullopt);
}

// A deletion marker used to replace whatever was parked under its uid: an
// older deletion wiped a newer live copy the cursor had already passed.
TEST_F(SyncQueue, DeletionMarkerReplacesOnlyACopyThatIsNotNewer) {
  struct Case {
    const char* name;
    qint64 parkedStamp;
    bool parkedIsMarker;
    qint64 markerStamp;
    bool written;
  };
  const Case cases[] = {
      {"older than the live copy", 5000, false, 4000, false},
      {"same stamp as the live copy", 5000, false, 5000, true},
      {"newer than the live copy", 5000, false, 6000, true},
      {"older than a marker", 3000, true, 2000, false},
      {"newer than a marker", 3000, true, 3500, true},
  };
  for (const Case& c : cases) {
    connection.execute("DELETE FROM sync_pending_apply");
    if (c.parkedIsMarker) {
      ASSERT_TRUE(markDeletionOfUnknownRecord(connection, "r", "Trip", c.parkedStamp));
    } else {
      parkRecord(connection, {"r", "Trip", c.parkedStamp, "{\"a\":1}", ParkReason::missingParent, "vehicles:v"});
      countRetryAttempt(connection);
    }
    EXPECT_EQ(markDeletionOfUnknownRecord(connection, "r", "Vehicle", c.markerStamp), c.written) << c.name;
    EXPECT_EQ(isGone(connection, "r"), c.written || c.parkedIsMarker) << c.name;
    const qint64 stamp = integer("SELECT stamp_millis FROM sync_pending_apply WHERE record_uid = 'r'");
    EXPECT_EQ(stamp, c.written ? c.markerStamp : c.parkedStamp) << c.name;
    if (c.written) {
      // A marker starts afresh: no attempts, no detail, an empty row.
      EXPECT_EQ(integer("SELECT attempts + (detail IS NULL) * 10 + (row_json = '{}') * 100 + parked_at_secs * 1000 "
                        "FROM sync_pending_apply"),
                110 + c.markerStamp / 1000 * 1000)
          << c.name;
    } else if (!c.parkedIsMarker) {
      EXPECT_EQ(integer("SELECT attempts FROM sync_pending_apply"), 1) << c.name;
    }
  }
  EXPECT_FALSE(isGone(connection, "other"));
}

// Only transactions and scheduled transactions that may still apply count as
// posting records.
TEST_F(SyncQueue, PostingRecordsAreParkedTransactionsThatMayStillApply) {
  struct Entry {
    const char* type;
    ParkReason reason;
    bool counted;
  };
  const Entry entries[] = {
      {"Transaction", ParkReason::missingParent, true},
      {"ScheduledTransaction", ParkReason::constraint, true},
      {"Transaction", ParkReason::malformed, true},
      {"Transaction", ParkReason::parentGone, false},
      {"Trip", ParkReason::missingParent, false},
      {"transaction", ParkReason::missingParent, false},
  };
  qint64 expected = 0;
  int n = 0;
  for (const Entry& entry : entries) {
    parkRecord(connection, {QString::number(++n), entry.type, 10, "{}", entry.reason, std::nullopt});
    expected += entry.counted ? 1 : 0;
  }
  markDeletionOfUnknownRecord(connection, "gone", "Transaction", 10);
  EXPECT_EQ(parkedPostingRecordCount(connection), expected);
}

// Queued again for push: a queued deletion stays one, whatever the request
// says, and only ever takes the later stamp; a rekey without an old uid
// queues the new uid alone.
TEST_F(SyncQueue, RequeueKeepsTheQueuedFlagAndARekeyWithoutOldUidQueuesOnlyTheNewOne) {
  struct Case {
    bool queuedDeleted;
    qint64 queuedStamp;
    bool requeueDeleted;
    qint64 requeueStamp;
    PendingChange after;
  };
  const Case cases[] = {
      {true, 100, false, 200, {"a", "Trip", StoredMoment(200), true}},
      {true, 300, false, 200, {"a", "Trip", StoredMoment(300), true}},
      {false, 100, true, 200, {"a", "Trip", StoredMoment(200), false}},
  };
  for (const Case& c : cases) {
    connection.execute("DELETE FROM pending_changes");
    requeueChange(connection, "a", "Trip", atSecond(c.queuedStamp), c.queuedDeleted);
    requeueChange(connection, "a", "Trip", atSecond(c.requeueStamp), c.requeueDeleted);
    EXPECT_EQ(queued(), std::vector<PendingChange>{c.after});
  }
  connection.execute("DELETE FROM pending_changes");
  queueRekey(connection, "Trip", std::nullopt, "new", atSecond(800), atSecond(900));
  EXPECT_EQ(queued(), (std::vector<PendingChange>{{"new", "Trip", StoredMoment(800), false}}));
}

TEST_F(SyncQueue, RecordingAChildAgainKeepsOneEntryPerColumn) {
  const PendingReference first[] = {{"vehicle_id", "v1"}, {"rate_id", "r1"}};
  recordPendingRelinks(connection, "trips", "t1", first);
  const PendingReference again[] = {{"vehicle_id", "v1"}, {"vehicle_id", "v2"}};
  recordPendingRelinks(connection, "trips", "t1", again);
  Statement select = connection.prepare("SELECT * FROM sync_pending_relink");
  ASSERT_TRUE(select.step());
  EXPECT_EQ(relink.map(select.row()), (SyncPendingRelinkData{"trips", "t1", "vehicle_id", "v2"}));
  EXPECT_FALSE(select.step());
}

TEST_F(SyncQueue, RelinkFillsOnlyEmptyReferences) {
  trips.insert(connection,
               TripsCompanion::insert("t1", StoredMoment(0), StoredMoment(1), Decimal::parse(QStringLiteral("1")).value()));
  trips.insert(connection,
               TripsCompanion::insert("t2", StoredMoment(0), StoredMoment(1), Decimal::parse(QStringLiteral("1")).value()));
  const qint64 van = vehicles.insert(connection, VehiclesCompanion::insert("Van"));
  const qint64 car = vehicles.insert(connection, VehiclesCompanion::insert("Car"));
  connection.execute(QStringLiteral("UPDATE trips SET vehicle_id = %1 WHERE uid = 't2'").arg(car));
  const PendingReference waiting[] = {{"vehicle_id", "van"}};
  recordPendingRelinks(connection, "trips", "t1", waiting);
  recordPendingRelinks(connection, "trips", "t2", waiting);

  const TableSpec* tables[] = {&TripsTable::description(), &VehiclesTable::description()};
  const RelinkTargets targets(tables);
  (void)connection.takeWrittenTables();
  EXPECT_EQ(relinkChildren(connection, targets, u"vehicles", "van", van), (RelinkOutcome{.relinked = 1}));
  EXPECT_EQ(integer("SELECT vehicle_id FROM trips WHERE uid = 't1'"), van);
  EXPECT_EQ(integer("SELECT vehicle_id FROM trips WHERE uid = 't2'"), car);
  EXPECT_EQ(integer("SELECT count(*) FROM sync_pending_relink"), 0);
  // The watches of the child table hear the filled-in reference; a relink
  // that fills nothing tells no one.
  EXPECT_EQ(connection.takeWrittenTables(), (std::set<QString>{QStringLiteral("trips")}));
  recordPendingRelinks(connection, "trips", "t2", waiting);
  EXPECT_EQ(relinkChildren(connection, targets, u"vehicles", "van", van), (RelinkOutcome{}));
  EXPECT_TRUE(connection.takeWrittenTables().empty());
}

// Relink entries are read from the document file: one naming a table or
// column that is not a declared reference of a syncable table used to reach
// the UPDATE after a mere shape check.
TEST_F(SyncQueue, RelinkDropsEntriesThatNameNoDeclaredReference) {
  portfolios.insert(connection, PortfoliosCompanion::insert("Main"));
  groups.insert(connection, AccountGroupsCompanion::insert("Cash", {.uid = QStringLiteral("g1")}));
  trips.insert(connection,
               TripsCompanion::insert("t1", StoredMoment(0), StoredMoment(1), Decimal::parse(QStringLiteral("1")).value()));
  connection.execute("INSERT INTO segments VALUES ('s1', 1, 2, 'a', 'b', 0.5, '[]', '{}', '{}', NULL, NULL, 0)");
  connection.execute(
      "INSERT INTO sync_pending_relink VALUES "
      "('segments', 's1', 'start_time_ms', 'p'), "   // not a syncable table
      "('trips', 't1', 'point_count', 'p'), "        // a column, but no reference
      "('trips', 't1', 'rate_id', 'p'), "            // a reference, to another table
      "('trips', 't1', 'Vehicle_id', 'p'), "         // names compare exactly
      "('pending_changes', 'x', 'updated_at', 'p'), "
      "('account_groups', 'g1', 'portfolio_id', 'p'), "  // sound, but its table is not described below
      "('trips', 't1', 'vehicle_id', 'p')");           // the one sound entry
  const qint64 van = vehicles.insert(connection, VehiclesCompanion::insert("Van"));

  const TableSpec* tables[] = {&TripsTable::description(), &VehiclesTable::description(),
                               &SegmentsTable::description(), &PendingChangesTable::description()};
  const RelinkTargets targets(tables);
  EXPECT_EQ(relinkChildren(connection, targets, u"vehicles", "p", van), (RelinkOutcome{.relinked = 1, .refused = 6}));
  EXPECT_EQ(integer("SELECT vehicle_id FROM trips WHERE uid = 't1'"), van);
  EXPECT_EQ(integer("SELECT point_count FROM trips WHERE uid = 't1'"), 0);
  EXPECT_EQ(integer("SELECT rate_id FROM trips WHERE uid = 't1'"), -1);
  EXPECT_EQ(integer("SELECT start_time_ms FROM segments"), 1);
  EXPECT_EQ(integer("SELECT portfolio_id FROM account_groups"), 1);
  EXPECT_EQ(integer("SELECT count(*) FROM sync_pending_relink"), 0);

  // With its table described, the account group's reference is a target.
  const TableSpec* withGroups[] = {&AccountGroupsTable::description()};
  EXPECT_NE(RelinkTargets(withGroups).referenceColumn(u"account_groups", u"portfolio_id", u"portfolios"), nullptr);
}

TEST(SyncableTables, MapRecordTypesAndTablesBothWays) {
  EXPECT_EQ(syncableRecordTypeToTable().size(), 26U);
  EXPECT_EQ(syncableTableOfRecordType("BankFeedLink"), "bank_feed_links");
  EXPECT_EQ(syncableTableToRecordType("trips"), "Trip");
  EXPECT_EQ(syncableTableOfRecordType("DocumentUidKey"), std::nullopt);
  for (const char* table : {"segments", "pending_changes", "sync_pending_relink", "settings", "currencies"}) {
    EXPECT_FALSE(isSyncableTable(table)) << table;
  }
}

}  // namespace
}  // namespace pv
