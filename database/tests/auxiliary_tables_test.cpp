// The auxiliary tables: their creation statements, and an insert that gives
// only the required columns reading back with every default.
#include <gtest/gtest.h>

#include <functional>

#include "core/decimal.h"
#include "core/tests/test_values.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/bank_feed_links_table.h"
#include "database/tables/classification_rules_table.h"
#include "database/tables/document_protections_table.h"
#include "database/tables/mileage_rates_table.h"
#include "database/tables/pending_changes_table.h"
#include "database/tables/segments_table.h"
#include "database/tables/split_records_table.h"
#include "database/tables/sync_pending_apply_table.h"
#include "database/tables/sync_pending_relink_table.h"
#include "database/tables/trips_table.h"
#include "database/tables/vehicles_table.h"
#include "database/testing/test_database.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::dec;
using testing::TestDatabase;

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1711800000);  // 2024-03-30 12:00:00 UTC

class AuxiliaryTables : public ::testing::Test {
 protected:
  void SetUp() override {
    // Trips refer to ledger transactions; a stand-in parent is enough here.
    connection.execute("CREATE TABLE transactions (id INTEGER PRIMARY KEY);");
    for (const TableBase* table : all()) connection.execute(table->createStatement());
  }

  std::vector<const TableBase*> all() const {
    return {&splitRecords, &vehicles, &mileageRates, &trips,           &classificationRules, &segments,
            &pendingChanges, &bankFeedLinks, &protections, &pendingApply, &pendingRelink};
  }

  template <class Table>
  QString readBack(const Table& table) {
    Statement select = connection.prepare(QStringLiteral("SELECT * FROM \"%1\"").arg(table.sqlName()));
    EXPECT_TRUE(select.step());
    return table.map(select.row()).toString();
  }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  SplitRecordsTable splitRecords{database};
  VehiclesTable vehicles{database};
  MileageRatesTable mileageRates{database};
  TripsTable trips{database};
  ClassificationRulesTable classificationRules{database};
  SegmentsTable segments{database};
  PendingChangesTable pendingChanges{database};
  BankFeedLinksTable bankFeedLinks{database};
  DocumentProtectionsTable protections{database};
  SyncPendingApplyTable pendingApply{database};
  SyncPendingRelinkTable pendingRelink{database};
};

TEST_F(AuxiliaryTables, CreationStatementsAreTheDocumentForm) {
  const QString id = QStringLiteral("\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, ");
  const struct {
    const TableBase* table;
    QString columns;
  } cases[] = {
      {&splitRecords, id + "\"uid\" TEXT NOT NULL, \"kind\" TEXT NOT NULL, \"payload_json\" TEXT NOT NULL, "
                           "\"updated_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL"},
      {&vehicles, id + "\"uid\" TEXT NULL, \"name\" TEXT NOT NULL, \"plate\" TEXT NOT NULL DEFAULT '', "
                       "\"odometer_start\" TEXT NULL, \"active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"active\" IN (0, 1)), "
                       "\"updated_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL, "
                       "\"is_default\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_default\" IN (0, 1))"},
      {&mileageRates, id + "\"uid\" TEXT NULL, \"jurisdiction\" TEXT NOT NULL, \"year\" INTEGER NOT NULL, "
                           "\"category\" TEXT NOT NULL DEFAULT 'business', \"rate_per_unit\" TEXT NOT NULL, "
                           "\"unit\" INTEGER NOT NULL DEFAULT 0, \"effective_from\" INTEGER NOT NULL, "
                           "\"updated_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL"},
      {&trips, id + "\"uid\" TEXT NOT NULL, \"vehicle_id\" INTEGER NULL REFERENCES vehicles (id), "
                    "\"start_time\" INTEGER NOT NULL, \"end_time\" INTEGER NOT NULL, \"distance_meters\" TEXT NOT NULL, "
                    "\"auto_detected\" INTEGER NOT NULL DEFAULT 0 CHECK (\"auto_detected\" IN (0, 1)), "
                    "\"classification\" INTEGER NOT NULL DEFAULT 0, \"confidence\" REAL NOT NULL DEFAULT 1.0, "
                    "\"point_count\" INTEGER NOT NULL DEFAULT 0, \"start_lat\" REAL NULL, \"start_lng\" REAL NULL, "
                    "\"end_lat\" REAL NULL, \"end_lng\" REAL NULL, \"purpose\" TEXT NOT NULL DEFAULT '', "
                    "\"note\" TEXT NOT NULL DEFAULT '', \"route_polyline\" TEXT NULL, \"odometer_start\" TEXT NULL, "
                    "\"odometer_end\" TEXT NULL, \"rate_id\" INTEGER NULL REFERENCES mileage_rates (id), "
                    "\"linked_transaction_id\" INTEGER NULL REFERENCES transactions (id), \"updated_at\" INTEGER NULL, "
                    "\"deleted_at\" INTEGER NULL, "
                    "\"vehicle_auto_assigned\" INTEGER NOT NULL DEFAULT 0 CHECK (\"vehicle_auto_assigned\" IN (0, 1))"},
      {&classificationRules,
       id + "\"uid\" TEXT NULL, \"kind\" INTEGER NOT NULL, \"point_a_lat\" REAL NULL, \"point_a_lng\" REAL NULL, "
            "\"point_b_lat\" REAL NULL, \"point_b_lng\" REAL NULL, \"radius_meters\" REAL NOT NULL DEFAULT 150.0, "
            "\"classification\" INTEGER NOT NULL, \"label\" TEXT NOT NULL DEFAULT '', "
            "\"active\" INTEGER NOT NULL DEFAULT 1 CHECK (\"active\" IN (0, 1)), \"updated_at\" INTEGER NULL, "
            "\"deleted_at\" INTEGER NULL"},
      {&segments, "\"uid\" TEXT NOT NULL, \"start_time_ms\" INTEGER NOT NULL, \"end_time_ms\" INTEGER NOT NULL, "
                  "\"trigger_source\" TEXT NOT NULL, \"end_reason\" TEXT NOT NULL, \"driving_confidence\" REAL NOT NULL, "
                  "\"points_json\" TEXT NOT NULL, \"motion_stats_json\" TEXT NOT NULL, "
                  "\"platform_meta_json\" TEXT NOT NULL, \"recovered_origin_json\" TEXT NULL, "
                  "\"recovered_origin_source\" TEXT NULL, \"received_at\" INTEGER NOT NULL, PRIMARY KEY (\"uid\")"},
      {&pendingChanges, "\"record_uid\" TEXT NOT NULL, \"record_type\" TEXT NOT NULL, \"updated_at\" INTEGER NOT NULL, "
                        "\"deleted_at\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted_at\" IN (0, 1)), "
                        "PRIMARY KEY (\"record_uid\")"},
      {&bankFeedLinks, id + "\"plaid_item_id\" TEXT NOT NULL, \"plaid_account_id\" TEXT NOT NULL, "
                            "\"account_uid\" TEXT NOT NULL, \"uid\" TEXT NULL, \"updated_at\" INTEGER NULL, "
                            "\"deleted_at\" INTEGER NULL"},
      {&protections, id + "\"device_id\" TEXT NOT NULL, "
                          "\"protected\" INTEGER NOT NULL DEFAULT 1 CHECK (\"protected\" IN (0, 1)), \"uid\" TEXT NULL, "
                          "\"updated_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL"},
      {&pendingApply, "\"record_uid\" TEXT NOT NULL, \"record_type\" TEXT NOT NULL, \"stamp_millis\" INTEGER NOT NULL, "
                      "\"row_json\" TEXT NOT NULL, \"reason\" TEXT NOT NULL, \"detail\" TEXT NULL, "
                      "\"attempts\" INTEGER NOT NULL DEFAULT 0, \"parked_at_secs\" INTEGER NOT NULL, "
                      "PRIMARY KEY (\"record_uid\")"},
      {&pendingRelink, "\"child_table\" TEXT NOT NULL, \"child_uid\" TEXT NOT NULL, \"fk_column\" TEXT NOT NULL, "
                       "\"parent_uid\" TEXT NOT NULL, PRIMARY KEY (\"child_uid\", \"fk_column\")"},
  };
  ASSERT_EQ(std::size(cases), all().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table->sqlName().toStdString());
    EXPECT_EQ(c.table->createStatement(),
              QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2);").arg(c.table->sqlName(), c.columns));
  }
}

// Each row: an insert with only the required columns, and the record it
// reads back as (uids and stamps from the fake defaults).
TEST_F(AuxiliaryTables, InsertOfTheRequiredColumnsTakesEveryDefault) {
  const QString uid1 = QStringLiteral("00000000000000000000000000000001");
  const struct {
    const char* table;
    std::function<QString()> insertAndRead;
    QString expected;
  } cases[] = {
      {"split_records",
       [&] {
         splitRecords.insert(connection, SplitRecordsCompanion::insert(uid1, "person", "not json {"));
         return readBack(splitRecords);
       },
       "SplitRecord(id: 1, uid: " + uid1 +
           ", kind: person, payloadJson: not json {, updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"},
      {"vehicles",
       [&] {
         vehicles.insert(connection, VehiclesCompanion::insert("Van"));
         return readBack(vehicles);
       },
       "Vehicle(id: 1, uid: " + uid1 +
           ", name: Van, plate: , odometerStart: null, active: true, updatedAt: 2024-03-31 10:15:30.000Z, "
           "deletedAt: null, isDefault: false)"},
      {"mileage_rates",
       [&] {
         mileageRates.insert(connection, MileageRatesCompanion::insert("US", 2024, dec("0.67"),
                                                                       QDate(2024, 3, 7)));
         return readBack(mileageRates);
       },
       "MileageRate(id: 1, uid: " + uid1 +
           ", jurisdiction: US, year: 2024, category: business, ratePerUnit: 0.67, unit: 0, "
           "effectiveFrom: 2024-03-07 00:00:00.000, updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"},
      {"trips",
       [&] {
         trips.insert(connection, TripsCompanion::insert(uid1, StoredMoment(kStart), StoredMoment(kStart.addSecs(1800)), dec("20116.8")));
         return readBack(trips);
       },
       "Trip(id: 1, uid: " + uid1 +
           ", vehicleId: null, startTime: 2024-03-30 12:00:00.000Z, endTime: 2024-03-30 12:30:00.000Z, "
           "distanceMeters: 20116.8, autoDetected: false, classification: 0, confidence: 1.0, pointCount: 0, "
           "startLat: null, startLng: null, endLat: null, endLng: null, purpose: , note: , routePolyline: null, "
           "odometerStart: null, odometerEnd: null, rateId: null, linkedTransactionId: null, "
           "updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null, vehicleAutoAssigned: false)"},
      {"classification_rules",
       [&] {
         classificationRules.insert(connection, ClassificationRulesCompanion::insert(0, 1));
         return readBack(classificationRules);
       },
       "ClassificationRule(id: 1, uid: " + uid1 +
           ", kind: 0, pointALat: null, pointALng: null, pointBLat: null, pointBLng: null, radiusMeters: 150.0, "
           "classification: 1, label: , active: true, updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"},
      {"segments",
       [&] {
         // No companion: nothing in the system writes segments but the schema.
         connection.execute(
             "INSERT INTO segments (uid, start_time_ms, end_time_ms, trigger_source, end_reason, driving_confidence, "
             "points_json, motion_stats_json, platform_meta_json, received_at) "
             "VALUES ('s1', 5000000000123, 5000000900456, 'motion', 'stopped', 0.75, '[]', '{}', '{}', 1711880130)");
         return readBack(segments);
       },
       "Segment(uid: s1, startTimeMs: 5000000000123, endTimeMs: 5000000900456, triggerSource: motion, "
       "endReason: stopped, drivingConfidence: 0.75, pointsJson: [], motionStatsJson: {}, platformMetaJson: {}, "
       "recoveredOriginJson: null, recoveredOriginSource: null, receivedAt: 2024-03-31 10:15:30.000Z)"},
      {"pending_changes",
       [&] {
         pendingChanges.insert(connection, PendingChangesCompanion::insert(uid1, "Trip", StoredMoment(kStart)));
         return readBack(pendingChanges);
       },
       "PendingChange(recordUid: " + uid1 + ", recordType: Trip, updatedAt: 2024-03-30 12:00:00.000Z, deletedAt: false)"},
      {"bank_feed_links",
       [&] {
         bankFeedLinks.insert(connection, BankFeedLinksCompanion::insert("item", "acct", "ledger"));
         return readBack(bankFeedLinks);
       },
       "BankFeedLink(id: 1, plaidItemId: item, plaidAccountId: acct, accountUid: ledger, uid: " + uid1 +
           ", updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"},
      {"document_protections",
       [&] {
         protections.insert(connection, DocumentProtectionsCompanion::insert("device"));
         return readBack(protections);
       },
       "DocumentProtection(id: 1, deviceId: device, isProtected: true, uid: " + uid1 +
           ", updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"},
      {"sync_pending_apply",
       [&] {
         connection.execute(
             "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, parked_at_secs) "
             "VALUES ('r', 'Trip', 1711800000999, '{}', 'unknownType', 1711800000)");
         return readBack(pendingApply);
       },
       "SyncPendingApplyData(recordUid: r, recordType: Trip, stampMillis: 1711800000999, rowJson: {}, "
       "reason: unknownType, detail: null, attempts: 0, parkedAtSecs: 1711800000)"},
      {"sync_pending_relink",
       [&] {
         connection.execute("INSERT INTO sync_pending_relink VALUES ('trips', 'c', 'vehicle_id', 'p')");
         return readBack(pendingRelink);
       },
       "SyncPendingRelinkData(childTable: trips, childUid: c, fkColumn: vehicle_id, parentUid: p)"},
  };
  ASSERT_EQ(std::size(cases), all().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    database.defaults = {};
    EXPECT_EQ(c.insertAndRead(), c.expected);
  }
}

// Each row: a companion that leaves out one required column, and the field
// the refusal names.
TEST_F(AuxiliaryTables, InsertWithoutARequiredColumnIsRefusedBeforeTheDatabase) {
  const QString required = QString::fromUtf16(kRequiredMessage);
  const struct {
    const char* field;
    std::function<void()> insert;
  } cases[] = {
      {"recordType", [&] { pendingChanges.insert(connection, {.recordUid = QStringLiteral("u"), .updatedAt = kStart}); }},
      {"kind", [&] { splitRecords.insert(connection, {.uid = QStringLiteral("u"), .payloadJson = QStringLiteral("{}")}); }},
      {"name", [&] { vehicles.insert(connection, VehiclesCompanion{}); }},
      {"year", [&] {
         mileageRates.insert(connection, {.jurisdiction = QStringLiteral("US"), .ratePerUnit = dec("1"),
                                          .effectiveFrom = QDate(2024, 1, 1)});
       }},
      {"endTime", [&] {
         trips.insert(connection,
                      {.uid = QStringLiteral("t"), .startTime = kStart, .distanceMeters = dec("1")});
       }},
      {"classification", [&] { classificationRules.insert(connection, {.kind = 0}); }},
      {"accountUid", [&] {
         bankFeedLinks.insert(connection,
                              {.plaidItemId = QStringLiteral("i"), .plaidAccountId = QStringLiteral("a")});
       }},
      {"deviceId", [&] { protections.insert(connection, DocumentProtectionsCompanion{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      c.insert();
      ADD_FAILURE() << "inserted";
    } catch (const InvalidDataError& error) {
      EXPECT_EQ(error.result().messageFor(c.field), required);
    }
  }
  for (const TableBase* table : all()) {
    Statement count = connection.prepare(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table->sqlName()));
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.row().integer(0), 0) << table->sqlName().toStdString();
  }
}

TEST_F(AuxiliaryTables, RefusalNamesTheCompanionByItsTextForm) {
  const std::optional<InvalidDataError> error = pv::testing::thrownBy<InvalidDataError>([&] {
    pendingChanges.insert(connection, {.recordUid = QStringLiteral("u"), .updatedAt = kStart});
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(QString::fromUtf8(error->what()),
            QStringLiteral("Sorry, PendingChangesCompanion(recordUid: Value(u), recordType: Value.absent(), "
                           "updatedAt: Value(2024-03-30 12:00:00.000Z), deletedAt: Value.absent(), "
                           "rowid: Value.absent()) cannot be used for that because: \n"
                           "• recordType: This value was required, but isn't present\n"));
}

TEST_F(AuxiliaryTables, ConvertedColumnsAreLeftToTheDatabase) {
  // A trip without its distance passes the check and fails on NOT NULL.
  const TripsCompanion noDistance{.uid = QStringLiteral("t"), .startTime = kStart, .endTime = kStart};
  EXPECT_TRUE(trips.validateIntegrity(noDistance, true).passed());
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    trips.insert(connection, noDistance);
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->extendedCode(), 1299);  // SQLITE_CONSTRAINT_NOTNULL
  // An odometer of zero is the decimal zero, not NULL.
  vehicles.insert(connection, VehiclesCompanion::insert("Car", {.odometerStart = dec("0")}));
  Statement stored = connection.prepare("SELECT odometer_start FROM vehicles");
  ASSERT_TRUE(stored.step());
  EXPECT_EQ(stored.row().text(0), QStringLiteral("0"));
}

TEST_F(AuxiliaryTables, SegmentIntegrityNamesTheNineRequiredColumns) {
  const IntegrityResult result = segments.validateIntegrity(ColumnMap{}, true);
  std::vector<std::string_view> fields;
  for (const IntegrityFailure& failure : result.failures) fields.push_back(failure.field);
  EXPECT_EQ(fields, (std::vector<std::string_view>{"uid", "startTimeMs", "endTimeMs", "triggerSource", "endReason",
                                                   "drivingConfidence", "pointsJson", "motionStatsJson",
                                                   "platformMetaJson"}));
}

TEST_F(AuxiliaryTables, ProtectionFlagIsWrittenAsTheProtectedColumn) {
  EXPECT_EQ((DocumentProtectionsCompanion{.isProtected = false}.toColumns()),
            (ColumnMap{{"protected", qint64{0}}}));
  EXPECT_THROW(connection.execute("INSERT INTO vehicles (name, active) VALUES ('x', 2)"), DatabaseError);
}

TEST_F(AuxiliaryTables, TripReferencesAreEnforcedAndDeclared) {
  EXPECT_THROW(trips.insert(connection, TripsCompanion::insert("t", StoredMoment(kStart), StoredMoment(kStart), dec("1"),
                                                               {.vehicleId = qint64{7}})),
               DatabaseError);
  std::vector<std::string_view> references;
  for (const Column& column : trips.columns()) {
    if (!column.referencedTable.empty()) references.push_back(column.referencedTable);
  }
  EXPECT_EQ(references, (std::vector<std::string_view>{"vehicles", "mileage_rates", "transactions"}));
}

}  // namespace
}  // namespace pv
