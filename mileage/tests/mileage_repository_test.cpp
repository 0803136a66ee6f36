#include "mileage/storage/mileage_repository.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTime>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include "app/tests/query_cells.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "core/calendar_day.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "mileage/model/rate_resolver.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"

namespace pv::mileage {
namespace {

using testsupport::queryCells;
using testsupport::queryText;
using testsupport::spinUntil;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

// 32 hex digits from a short name.
QString uidOf(const char* name) { return QString::fromLatin1(name).leftJustified(32, u'0'); }

class MileageRepository : public ::testing::Test {
 protected:
  MileageRepository() { testsupport::ensureApplication(); }

  // Committed with the table named as written, so that the watches hear of it.
  void exec(const QString& sql, const char* table) {
    const QString written = QString::fromLatin1(table);
    db->transaction<void>([sql, written](TransactionContext& tx) {
        tx.connection().prepare(sql).run();
        tx.connection().noteWritten(written);
      }).waitForFinished();
  }

  // The first list of the watch, or its failure thrown.
  template <class T>
  static T firstOf(const Watch<T>& watch) {
    std::optional<T> got;
    std::exception_ptr failed;
    WatchSubscription subscription = watch.subscribe(
        {.value = [&](const T& value) { got = value; }, .error = [&](const std::exception_ptr& e) { failed = e; },
         .done = {}});
    EXPECT_TRUE(spinUntil([&] { return got.has_value() || failed != nullptr; }));
    if (failed) std::rethrow_exception(failed);
    return got.value_or(T{});
  }

  // A ledger transaction of that uid, for a trip to be posted as.
  void addLedgerTransaction(qint64 id, const char* uid) {
    exec(QStringLiteral("INSERT OR IGNORE INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar')"), "currencies");
    exec(QStringLiteral("INSERT OR IGNORE INTO accounts (id, name, currency_id, uid, updated_at) "
                        "VALUES (1, 'Cash', 1, 'a1', 1)"),
         "accounts");
    exec(QStringLiteral("INSERT INTO transactions (id, account_id, date, type, amount, uid) "
                        "VALUES (%1, 1, 1741600800, 2, '-5', '%2')")
             .arg(id)
             .arg(QString::fromLatin1(uid)),
         "transactions");
  }

  Trip fullTrip() const {
    Trip trip;
    trip.uid = uidOf("t1");
    trip.vehicleUid = uidOf("v1");
    trip.startTime = QDateTime(QDate(2025, 3, 4), QTime(8, 0, 5), Qt::UTC);
    trip.endTime = QDateTime(QDate(2025, 3, 4), QTime(9, 10, 0), Qt::UTC);
    trip.distanceMeters = dec("20116.8");
    trip.autoDetected = true;
    trip.classification = TripClassification::business;
    trip.confidence = 0.75;
    trip.pointCount = 312;
    trip.startPoint = GeoPoint{45.5, -73.25};
    trip.endPoint = GeoPoint{45.75, -73.5};
    trip.routePolyline = QStringLiteral("_p~iF~ps|U_ulLnnqC");
    trip.purpose = QStringLiteral("Client visit");
    trip.note = QStringLiteral("Took the bridge");
    trip.odometerStart = dec("12345.6");
    trip.odometerEnd = dec("12360.2");
    trip.mileageRateUid = uidOf("r1");
    return trip;
  }

  void addVehicleAndRate() {
    upsertVehicle(*db, Vehicle{.uid = uidOf("v1"), .name = QStringLiteral("Van")}).waitForFinished();
    MileageRate rate;
    rate.uid = uidOf("r1");
    rate.jurisdiction = QStringLiteral("US-IRS");
    rate.year = 2025;
    rate.ratePerUnit = dec("0.7");
    rate.effectiveFrom = QDate(2025, 1, 1);
    upsertMileageRate(*db, rate).waitForFinished();
  }

  testsupport::TestDocuments documents;
  std::shared_ptr<AppDatabase> db = documents.open("mileage.pvdb");
};

TEST_F(MileageRepository, ATripReadsBackAsItWasWritten) {
  addVehicleAndRate();
  const Trip trip = fullTrip();
  upsertTrip(*db, trip).waitForFinished();
  const std::vector<Trip> read = firstOf(watchTrips(*db));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0], trip);
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT vehicle_auto_assigned, updated_at IS NOT NULL FROM trips")),
            QStringLiteral("0|1"));

  // Saving again changes the row of the uid; a value without places clears them.
  Trip changed = trip.copyWith(TripClassification::personal);
  changed.startPoint.reset();
  changed.vehicleUid.reset();
  upsertTrip(*db, changed).waitForFinished();
  EXPECT_EQ(firstOf(watchTrips(*db)), std::vector<Trip>{changed});
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT count(*), ifnull(start_lat, 'null'), ifnull(start_lng, 'null'), "
                                           "ifnull(vehicle_id, 'null') FROM trips")),
            QStringLiteral("1|null|null|null"));
}

TEST_F(MileageRepository, ReferencesFollowTheirRowsAndUnknownOnesAreNone) {
  addVehicleAndRate();
  deleteVehicle(*db, uidOf("v1")).waitForFinished();
  Trip trip = fullTrip();
  trip.mileageRateUid = uidOf("nothing");
  upsertTrip(*db, trip).waitForFinished();
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT v.uid, ifnull(t.rate_id, 'null') FROM trips t "
                                           "JOIN vehicles v ON v.id = t.vehicle_id")),
            uidOf("v1") + QStringLiteral("|null"))
      << "a deleted vehicle is linked; a rate of no row is none";
  const std::vector<Trip> read = firstOf(watchTrips(*db));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].vehicleUid, uidOf("v1"));
  EXPECT_EQ(read[0].mileageRateUid, std::nullopt);

  // Only start_lat: no start point.
  exec(QStringLiteral("UPDATE trips SET start_lng = NULL, vehicle_id = NULL"), "trips");
  const Trip reread = firstOf(watchTrips(*db)).at(0);
  EXPECT_EQ(reread.startPoint, std::nullopt);
  EXPECT_EQ(reread.endPoint, trip.endPoint);
  EXPECT_EQ(reread.vehicleUid, std::nullopt);

  exec(QStringLiteral("UPDATE trips SET vehicle_auto_assigned = 1"), "trips");
  upsertTrip(*db, trip).waitForFinished();
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT vehicle_auto_assigned FROM trips")), QStringLiteral("0"));
}

TEST_F(MileageRepository, ASaveKeepsTheLinkThatPostingWrote) {
  addVehicleAndRate();
  const Trip readBeforePosting = fullTrip();
  upsertTrip(*db, readBeforePosting).waitForFinished();
  addLedgerTransaction(7, "tx-posted");
  exec(QStringLiteral("UPDATE trips SET linked_transaction_id = 7"), "trips");

  // The trips tab reclassifies the value it read before the post.
  upsertTrip(*db, readBeforePosting.copyWith(TripClassification::personal)).waitForFinished();
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT linked_transaction_id FROM trips")), QStringLiteral("7"));

  // A deleted trip keeps its link, and a deleted transaction still names it.
  deleteTrip(*db, readBeforePosting.uid).waitForFinished();
  exec(QStringLiteral("UPDATE transactions SET deleted_at = 1741600900 WHERE id = 7"), "transactions");
  EXPECT_TRUE(firstOf(watchTrips(*db)).empty()) << "deleted";
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT linked_transaction_id, deleted_at = updated_at FROM trips")),
            QStringLiteral("7|1"));
  Trip revived = readBeforePosting;
  upsertTrip(*db, revived).waitForFinished();
  const std::vector<Trip> read = firstOf(watchTrips(*db));
  ASSERT_EQ(read.size(), 1u) << "a value without a deletion clears it";
  EXPECT_EQ(read[0].linkedTransactionUid, QStringLiteral("tx-posted"));

  // A new trip takes the link its value carries.
  Trip copied = readBeforePosting;
  copied.uid = uidOf("t2");
  copied.linkedTransactionUid = QStringLiteral("tx-posted");
  upsertTrip(*db, copied).waitForFinished();
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT linked_transaction_id FROM trips WHERE uid = '%1'").arg(copied.uid)),
            QStringLiteral("7"));
}

TEST_F(MileageRepository, ADefaultVehicleIsSetInOneTransaction) {
  for (const char* name : {"v1", "v2", "v3"}) {
    upsertVehicle(*db, Vehicle{.uid = uidOf(name), .name = QString::fromLatin1(name), .isDefault = true})
        .waitForFinished();
  }
  setDefaultVehicle(*db, uidOf("v2")).waitForFinished();
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT name, is_default FROM vehicles ORDER BY id")),
            QStringLiteral("v1|0/v2|1/v3|0"));
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT count(DISTINCT updated_at) FROM vehicles")), QStringLiteral("1"))
      << "both writes carry the one stamp of their transaction";

  // Inside a transaction that fails, nothing of it stays.
  EXPECT_THROW(db->transaction<void>([&](TransactionContext& tx) {
                   setDefaultVehicle(*db, tx, uidOf("v3"));
                   throw std::runtime_error("later step failed");
                 }).waitForFinished(),
               std::runtime_error);
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT name, is_default FROM vehicles ORDER BY id")),
            QStringLiteral("v1|0/v2|1/v3|0"));

  setDefaultVehicle(*db, uidOf("nobody")).waitForFinished();
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT count(*) FROM vehicles WHERE is_default")), QStringLiteral("0"))
      << "a uid of no vehicle leaves none flagged";

  setDefaultVehicle(*db, uidOf("v1")).waitForFinished();
  deleteVehicle(*db, uidOf("v1")).waitForFinished();
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT count(*) FROM vehicles WHERE is_default")), QStringLiteral("0"))
      << "deleting the default leaves no default";
  const std::vector<Vehicle> live = firstOf(watchVehicles(*db));
  const std::vector<Vehicle> all = firstOf(watchAllVehiclesIncludingDeleted(*db));
  EXPECT_EQ(live.size(), 2u);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_TRUE(all[0].deletedAt.has_value());
}

TEST_F(MileageRepository, DeletingAnUnknownUidChangesNothing) {
  addVehicleAndRate();
  upsertTrip(*db, fullTrip()).waitForFinished();
  const QString before = queryCells(*db, QStringLiteral("SELECT * FROM trips"));
  deleteTrip(*db, uidOf("nothing")).waitForFinished();
  deleteVehicle(*db, uidOf("nothing")).waitForFinished();
  deleteClassificationRule(*db, uidOf("nothing")).waitForFinished();
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT * FROM trips")), before);
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT count(*) FROM vehicles WHERE deleted_at IS NOT NULL")),
            QStringLiteral("0"));
}

TEST_F(MileageRepository, AnUpsertNeitherRevivesNorDeletesARate) {
  addVehicleAndRate();
  exec(QStringLiteral("UPDATE mileage_rates SET deleted_at = 1741600800"), "mileage_rates");
  MileageRate rate = firstOf(watchMileageRates(*db)).at(0);
  ASSERT_TRUE(rate.deletedAt.has_value()) << "listed with its deletion";
  rate.ratePerUnit = dec("0.725");
  rate.deletedAt.reset();
  upsertMileageRate(*db, rate).waitForFinished();
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT rate_per_unit, deleted_at FROM mileage_rates")),
            QStringLiteral("0.725|1741600800"));

  MileageRate fresh = rate;
  fresh.uid = uidOf("r2");
  fresh.deletedAt = QDateTime::fromSecsSinceEpoch(1741600800);
  fresh.unit = DistanceUnit::kilometers;
  upsertMileageRate(*db, fresh).waitForFinished();
  const std::vector<MileageRate> rates = firstOf(watchMileageRates(*db));
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_FALSE(rates[1].deletedAt.has_value()) << "a new rate is live";
  EXPECT_EQ(rates[1].unit, DistanceUnit::kilometers);
  EXPECT_EQ(rates[1].effectiveFrom, QDate(2025, 1, 1));
}

TEST_F(MileageRepository, RulesReadBackAndDeleteSoftly) {
  ClassificationRule rule{.uid = uidOf("c1"),
                          .kind = ClassificationRuleKind::commute,
                          .classification = TripClassification::personal,
                          .pointA = GeoPoint{1.5, 2.5},
                          .pointB = GeoPoint{3.5, 4.5},
                          .radiusMeters = 220.0,
                          .label = QStringLiteral("Home to office")};
  upsertClassificationRule(*db, rule).waitForFinished();
  EXPECT_EQ(firstOf(watchClassificationRules(*db)), std::vector<ClassificationRule>{rule});
  rule.pointB.reset();
  rule.kind = ClassificationRuleKind::matchPlace;
  upsertClassificationRule(*db, rule).waitForFinished();
  EXPECT_EQ(firstOf(watchClassificationRules(*db)), std::vector<ClassificationRule>{rule});
  deleteClassificationRule(*db, rule.uid).waitForFinished();
  EXPECT_TRUE(firstOf(watchClassificationRules(*db)).empty());
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT deleted_at = updated_at FROM classification_rules")),
            QStringLiteral("1"));
}

TEST_F(MileageRepository, ARowWithoutAUidFailsItsStream) {
  upsertVehicle(*db, Vehicle{.uid = uidOf("v1"), .name = QStringLiteral("Van")}).waitForFinished();
  addVehicleAndRate();
  upsertClassificationRule(*db, ClassificationRule{.uid = uidOf("c1")}).waitForFinished();
  struct Case {
    const char* table;
    std::function<void()> read;
    const char* message;
  };
  const Case cases[] = {
      {"vehicles", [&] { (void)firstOf(watchVehicles(*db)); },
       "Vehicle row 1 has no uid (clientDefault should always populate it)"},
      {"mileage_rates", [&] { (void)firstOf(watchMileageRates(*db)); },
       "MileageRate row 1 has no uid (clientDefault should always populate it)"},
      {"classification_rules", [&] { (void)firstOf(watchClassificationRules(*db)); },
       "ClassificationRule row 1 has no uid (clientDefault should always populate it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    exec(QStringLiteral("UPDATE %1 SET uid = NULL").arg(QString::fromLatin1(c.table)), c.table);
    try {
      c.read();
      ADD_FAILURE() << "no failure";
    } catch (const MissingUidError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST_F(MileageRepository, PostingWritesTheExpenseAndTheLinkTogetherOnce) {
  addLedgerTransaction(7, "tx-other");
  Trip trip = fullTrip();
  trip.startTime = QDateTime(QDate(2025, 3, 4), QTime(23, 30), Qt::LocalTime);
  trip.distanceMeters = dec("5000");
  upsertTrip(*db, trip).waitForFinished();
  const Decimal amount = rateResolver.deduction(trip, MileageRate{.ratePerUnit = dec("0.67")});
  // The category is made with the first post, once.
  EXPECT_THROW((void)postTripAsExpense(*db, 1, amount, QString(), uidOf("none")).result(), StateError);
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT count(*) FROM categories")), "0");
  const qint64 id = postTripAsExpense(*db, 1, amount, QStringLiteral("Client visit"), trip.uid).result();
  const qint64 category =
      queryText(*db, QStringLiteral("SELECT id FROM categories WHERE name = 'Vehicle:Mileage'")).toLongLong();
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT account_id, type, amount, payee_id IS NULL, category_id, number, "
                                           "comment, state, transfer_account_id IS NULL FROM transactions "
                                           "WHERE id = %1").arg(id)),
            QStringLiteral("1|2|2.08159285|1|%1||Client visit|0|1").arg(category));
  EXPECT_EQ(firstOf(watchTrips(*db)).at(0).linkedTransactionUid,
            queryText(*db, QStringLiteral("SELECT uid FROM transactions WHERE id = %1").arg(id)));
  // The local day of a late start.
  EXPECT_EQ(calendarDayOfStoredSeconds(
                queryText(*db, QStringLiteral("SELECT date FROM transactions WHERE id = %1").arg(id)).toLongLong(),
                db->computerClock()),
            QDate(2025, 3, 4));

  // A second post, a trip linked meanwhile and an unknown trip write nothing.
  Trip linkedMeanwhile = fullTrip();
  linkedMeanwhile.uid = uidOf("t2");
  upsertTrip(*db, linkedMeanwhile).waitForFinished();
  exec(QStringLiteral("UPDATE trips SET linked_transaction_id = 7 WHERE uid = '%1'").arg(linkedMeanwhile.uid), "trips");
  const QString before = queryCells(*db, QStringLiteral("SELECT count(*), max(updated_at) FROM transactions"));
  const QString tripsBefore = queryCells(*db, QStringLiteral("SELECT group_concat(updated_at) FROM trips"));
  const struct {
    QString uid;
    std::string message;
  } refused[] = {
      {trip.uid, "postTripAsExpense: trip " + trip.uid.toStdString() + " is already posted (transaction " +
                     std::to_string(id) + ")"},
      {linkedMeanwhile.uid,
       "postTripAsExpense: trip " + linkedMeanwhile.uid.toStdString() + " is already posted (transaction 7)"},
      {uidOf("none"), "postTripAsExpense: trip " + uidOf("none").toStdString() + " not found"},
  };
  for (const auto& c : refused) {
    try {
      (void)postTripAsExpense(*db, 1, amount, QString(), c.uid).result();
      ADD_FAILURE() << c.message;
    } catch (const StateError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT count(*), max(updated_at) FROM transactions")), before);
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT group_concat(updated_at) FROM trips")), tripsBefore);
  EXPECT_EQ(queryText(*db, QStringLiteral("SELECT count(*) FROM categories")), "1");
}

TEST_F(MileageRepository, BadValuesAreRefusedWithNothingWritten) {
  Trip noUid = fullTrip();
  noUid.uid.clear();
  Trip noStart = fullTrip();
  noStart.startTime = QDateTime();
  Trip nanPoint = fullTrip();
  nanPoint.endPoint = GeoPoint{std::nan(""), 1.0};
  Trip infinite = fullTrip();
  infinite.confidence = std::numeric_limits<double>::infinity();
  for (const Trip& trip : {noUid, noStart, nanPoint, infinite}) {
    EXPECT_THROW(upsertTrip(*db, trip).waitForFinished(), ArgumentError);
  }
  EXPECT_THROW(upsertVehicle(*db, Vehicle{}).waitForFinished(), ArgumentError);
  EXPECT_THROW(upsertMileageRate(*db, MileageRate{.uid = uidOf("r1")}).waitForFinished(), ArgumentError)
      << "no effective day";
  EXPECT_THROW(upsertClassificationRule(
                   *db, ClassificationRule{.uid = uidOf("c1"), .radiusMeters = std::nan("")})
                   .waitForFinished(),
               ArgumentError);
  EXPECT_EQ(queryCells(*db, QStringLiteral("SELECT (SELECT count(*) FROM trips), (SELECT count(*) FROM vehicles), "
                                           "(SELECT count(*) FROM mileage_rates), "
                                           "(SELECT count(*) FROM classification_rules)")),
            QStringLiteral("0|0|0|0"));
}

}  // namespace
}  // namespace pv::mileage
