#include "mileage/storage/mileage_repository.h"

#include <cmath>
#include <string>
#include <utility>

#include "core/local_day.h"
#include "core/stored_moment.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"
#include "database/engine/state_error.h"
#include "database/engine/transaction_context.h"
#include "database/tables/classification_rules_table.h"
#include "database/tables/mileage_rates_table.h"
#include "database/tables/trips_table.h"
#include "database/tables/vehicles_table.h"

namespace pv::mileage {
namespace {

// The id of the first row whose uid is `uid`, deleted or not.
std::optional<qint64> idOfUid(TransactionContext& tx, const char* table, const QString& uid) {
  Statement select = tx.connection().prepare(
      QStringLiteral(R"(SELECT "id" FROM "%1" WHERE "uid" = ? ORDER BY "id" LIMIT 1)").arg(QLatin1String(table)));
  select.bind(1, SqlValue(uid));
  if (!select.step()) return std::nullopt;
  return select.row().integer(0);
}

std::optional<qint64> idOfUid(TransactionContext& tx, const char* table, const std::optional<QString>& uid) {
  if (!uid.has_value() || uid->isEmpty()) return std::nullopt;
  return idOfUid(tx, table, *uid);
}

void requireValue(bool holds, const char* field, const char* rule) {
  if (!holds) throw ArgumentError(field, rule);
}

void requireUidGiven(const QString& uid) { requireValue(!uid.isEmpty(), "uid", "must not be empty"); }

void requireFinite(double value, const char* field) { requireValue(std::isfinite(value), field, "must be a finite number"); }

void requirePoint(const std::optional<GeoPoint>& point, const char* field) {
  if (!point.has_value()) return;
  requireFinite(point->lat, field);
  requireFinite(point->lng, field);
}

void requireMoment(const std::optional<QDateTime>& moment, const char* field) {
  if (moment.has_value()) requireValue(moment->isValid(), field, "must be a valid moment");
}

std::optional<double> latOf(const std::optional<GeoPoint>& point) {
  return point.has_value() ? std::optional<double>(point->lat) : std::nullopt;
}

std::optional<double> lngOf(const std::optional<GeoPoint>& point) {
  return point.has_value() ? std::optional<double>(point->lng) : std::nullopt;
}

// A point only when both of its columns hold a value.
std::optional<GeoPoint> pointOf(const std::optional<double>& lat, const std::optional<double>& lng) {
  if (!lat.has_value() || !lng.has_value()) return std::nullopt;
  return GeoPoint{*lat, *lng};
}

std::optional<StoredMoment> storedOf(const std::optional<QDateTime>& moment) {
  if (!moment.has_value()) return std::nullopt;
  return StoredMoment(*moment);
}

std::optional<QDateTime> momentOf(const std::optional<StoredMoment>& stored) {
  if (!stored.has_value()) return std::nullopt;
  return stored->toDateTime();
}

// An index outside the list reads as the column's default.
TripClassification classificationOf(qint64 index) {
  return tripClassificationAt(index).value_or(TripClassification::unclassified);
}

// The uid as a statement argument.
std::vector<SqlValue> uidArgument(const QString& uid) { return {SqlValue(uid)}; }

StampedRows namingUid(const QString& uid) {
  StampedRows rows;
  rows.uids = {uid};
  return rows;
}

// updated_at and deleted_at the stamp on the row of `uid`; `more` adds to the
// changes. An unknown uid changes nothing.
template <class TableT, class More>
void softDeleteByUid(AppDatabase& db, TransactionContext& tx, const TableT& table, const QString& uid, More&& more) {
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        typename TableT::CompanionType changes;
        changes.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp));
        changes.deletedAt = std::optional<StoredMoment>(StoredMoment(stamp));
        more(changes);
        (void)table.update(tx.connection(), changes, u"\"uid\" = ?", uidArgument(uid));
      },
      namingUid(uid));
}

// The trips with the uids of the rows they refer to, in one statement.
constexpr const char* kLiveTripsSql =
    R"(SELECT "t".*, "v"."uid" AS "vehicle_uid", "r"."uid" AS "rate_uid", "x"."uid" AS "transaction_uid" )"
    R"(FROM "trips" AS "t" )"
    R"(LEFT JOIN "vehicles" AS "v" ON "v"."id" = "t"."vehicle_id" )"
    R"(LEFT JOIN "mileage_rates" AS "r" ON "r"."id" = "t"."rate_id" )"
    R"(LEFT JOIN "transactions" AS "x" ON "x"."id" = "t"."linked_transaction_id" )"
    R"(WHERE "t"."deleted_at" IS NULL)";

std::optional<QString> textOrNone(const ResultRow& row, int index) {
  if (index < 0 || row.isNull(index)) return std::nullopt;
  return row.text(index);
}

Trip tripToDomain(const pv::Trip& row, std::optional<QString> vehicleUid, std::optional<QString> rateUid,
                  std::optional<QString> transactionUid) {
  Trip trip;
  trip.uid = row.uid;
  trip.vehicleUid = std::move(vehicleUid);
  trip.startTime = row.startTime.toDateTime();
  trip.endTime = row.endTime.toDateTime();
  trip.distanceMeters = row.distanceMeters;
  trip.autoDetected = row.autoDetected;
  trip.classification = classificationOf(row.classification);
  trip.confidence = row.confidence;
  trip.pointCount = row.pointCount;
  trip.startPoint = pointOf(row.startLat, row.startLng);
  trip.endPoint = pointOf(row.endLat, row.endLng);
  trip.routePolyline = row.routePolyline;
  trip.purpose = row.purpose;
  trip.note = row.note;
  trip.odometerStart = row.odometerStart;
  trip.odometerEnd = row.odometerEnd;
  trip.mileageRateUid = std::move(rateUid);
  trip.linkedTransactionUid = std::move(transactionUid);
  trip.deletedAt = momentOf(row.deletedAt);
  return trip;
}

void requireValidTrip(const Trip& trip) {
  requireUidGiven(trip.uid);
  requireValue(trip.startTime.isValid(), "startTime", "must be a valid moment");
  requireValue(trip.endTime.isValid(), "endTime", "must be a valid moment");
  requireMoment(trip.deletedAt, "deletedAt");
  requireFinite(trip.confidence, "confidence");
  requirePoint(trip.startPoint, "startPoint");
  requirePoint(trip.endPoint, "endPoint");
}

TripsCompanion tripColumns(const Trip& trip, std::optional<qint64> vehicleId, std::optional<qint64> rateId) {
  return TripsCompanion{.uid = trip.uid,
                        .vehicleId = vehicleId,
                        .startTime = StoredMoment(trip.startTime),
                        .endTime = StoredMoment(trip.endTime),
                        .distanceMeters = trip.distanceMeters,
                        .autoDetected = trip.autoDetected,
                        .classification = static_cast<qint64>(trip.classification),
                        .confidence = trip.confidence,
                        .pointCount = trip.pointCount,
                        .startLat = latOf(trip.startPoint),
                        .startLng = lngOf(trip.startPoint),
                        .endLat = latOf(trip.endPoint),
                        .endLng = lngOf(trip.endPoint),
                        .purpose = trip.purpose,
                        .note = trip.note,
                        .routePolyline = trip.routePolyline,
                        .odometerStart = trip.odometerStart,
                        .odometerEnd = trip.odometerEnd,
                        .rateId = rateId,
                        .deletedAt = storedOf(trip.deletedAt),
                        .vehicleAutoAssigned = false};
}

VehiclesCompanion vehicleColumns(const Vehicle& vehicle) {
  return VehiclesCompanion{.uid = std::optional<QString>(vehicle.uid),
                           .name = vehicle.name,
                           .plate = vehicle.plate,
                           .odometerStart = vehicle.odometerStart,
                           .active = vehicle.active,
                           .deletedAt = storedOf(vehicle.deletedAt),
                           .isDefault = vehicle.isDefault};
}

MileageRatesCompanion rateColumns(const MileageRate& rate) {
  return MileageRatesCompanion{.uid = std::optional<QString>(rate.uid),
                               .jurisdiction = rate.jurisdiction,
                               .year = rate.year,
                               .category = rate.category,
                               .ratePerUnit = rate.ratePerUnit,
                               .unit = static_cast<qint64>(rate.unit),
                               .effectiveFrom = rate.effectiveFrom};
}

ClassificationRulesCompanion ruleColumns(const ClassificationRule& rule) {
  return ClassificationRulesCompanion{.uid = std::optional<QString>(rule.uid),
                                      .kind = static_cast<qint64>(rule.kind),
                                      .pointALat = latOf(rule.pointA),
                                      .pointALng = lngOf(rule.pointA),
                                      .pointBLat = latOf(rule.pointB),
                                      .pointBLng = lngOf(rule.pointB),
                                      .radiusMeters = rule.radiusMeters,
                                      .classification = static_cast<qint64>(rule.classification),
                                      .label = rule.label,
                                      .active = rule.active,
                                      .deletedAt = storedOf(rule.deletedAt)};
}

// Inserts `columns` or writes them over the row of the value's uid, with
// updated_at the stamp, in one stamped write naming that uid.
template <class TableT>
void upsertByUid(AppDatabase& db, TransactionContext& tx, const TableT& table, const char* sqlName, const QString& uid,
                 typename TableT::CompanionType columns) {
  db.writeStamped(
      tx, table,
      [&](const QDateTime& stamp) {
        columns.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp));
        const std::optional<qint64> existing = idOfUid(tx, sqlName, uid);
        if (existing.has_value()) {
          (void)table.update(tx.connection(), columns, u"\"id\" = ?", {SqlValue(*existing)});
        } else {
          (void)table.insert(tx.connection(), columns);
        }
      },
      namingUid(uid));
}

// The rows of a uid table as values; a row without a uid fails the read.
template <class Value, class Mapping, class TableOf>
Watch<std::vector<Value>> valuesWatch(AppDatabase& db, const char* table, QString sql, TableOf tableOf) {
  return db.watches().watch<std::vector<Value>>(
      {QString::fromLatin1(table)}, [&db, sql = std::move(sql), tableOf](Connection& connection) {
        CachedStatement select = connection.prepareCached(sql);
        const auto& records = tableOf(db);
        std::vector<Value> values;
        while (select->step()) values.push_back(Mapping::toDomain(records.map(select->row())));
        return values;
      });
}

}  // namespace

QString requireUid(const std::optional<QString>& uid, const char* type, qint64 id) {
  if (uid.has_value()) return *uid;
  throw MissingUidError(std::string(type) + " row " + std::to_string(id) +
                        " has no uid (clientDefault should always populate it)");
}

Vehicle VehicleRowMapping::toDomain(const pv::Vehicle& row) {
  return Vehicle{.uid = requireUid(row.uid, "Vehicle", row.id),
                 .name = row.name,
                 .plate = row.plate,
                 .odometerStart = row.odometerStart,
                 .active = row.active,
                 .deletedAt = momentOf(row.deletedAt),
                 .isDefault = row.isDefault};
}

MileageRate MileageRateRowMapping::toDomain(const pv::MileageRate& row) {
  return MileageRate{.uid = requireUid(row.uid, "MileageRate", row.id),
                     .jurisdiction = row.jurisdiction,
                     .year = row.year,
                     .category = row.category,
                     .ratePerUnit = row.ratePerUnit,
                     .unit = distanceUnitAt(row.unit).value_or(DistanceUnit::miles),
                     .effectiveFrom = row.effectiveFrom,
                     .deletedAt = momentOf(row.deletedAt)};
}

ClassificationRule ClassificationRuleRowMapping::toDomain(const pv::ClassificationRule& row) {
  return ClassificationRule{.uid = requireUid(row.uid, "ClassificationRule", row.id),
                            .kind = classificationRuleKindAt(row.kind).value_or(ClassificationRuleKind::matchPlace),
                            .classification = classificationOf(row.classification),
                            .pointA = pointOf(row.pointALat, row.pointALng),
                            .pointB = pointOf(row.pointBLat, row.pointBLng),
                            .radiusMeters = row.radiusMeters,
                            .label = row.label,
                            .active = row.active,
                            .deletedAt = momentOf(row.deletedAt)};
}

void upsertTrip(AppDatabase& db, TransactionContext& tx, const Trip& trip) {
  requireValidTrip(trip);
  tx.transaction([&](TransactionContext& inner) {
    const std::optional<qint64> vehicleId = idOfUid(inner, "vehicles", trip.vehicleUid);
    const std::optional<qint64> rateId = idOfUid(inner, "mileage_rates", trip.mileageRateUid);
    const TripsTable& trips = db.trips();
    TripsCompanion columns = tripColumns(trip, vehicleId, rateId);
    db.writeStamped(
        inner, trips,
        [&](const QDateTime& stamp) {
          columns.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp));
          const std::optional<qint64> existing = idOfUid(inner, "trips", trip.uid);
          if (existing.has_value()) {
            // The link stays as posting wrote it: a value read before the
            // post carries none and must not unlink the trip.
            (void)trips.update(inner.connection(), columns, u"\"id\" = ?", {SqlValue(*existing)});
            return;
          }
          columns.linkedTransactionId = idOfUid(inner, "transactions", trip.linkedTransactionUid);
          (void)trips.insert(inner.connection(), columns);
        },
        namingUid(trip.uid));
  });
}

qint64 postTripAsExpense(AppDatabase& db, TransactionContext& tx, qint64 accountId, const Decimal& amount,
                         qint64 categoryId, const QString& comment, const QString& tripUid) {
  return tx.transaction([&](TransactionContext& inner) -> qint64 {
    Statement select = inner.connection().prepare(QStringLiteral(
        R"(SELECT "id", "start_time", "linked_transaction_id" FROM "trips" WHERE "uid" = ? ORDER BY "id" LIMIT 1)"));
    select.bind(1, SqlValue(tripUid));
    const std::string uid = tripUid.toStdString();
    if (!select.step()) throw StateError("postTripAsExpense: trip " + uid + " not found");
    const ResultRow row = select.row();
    if (!row.isNull(2)) {
      throw StateError("postTripAsExpense: trip " + uid + " is already posted (transaction " +
                       std::to_string(row.integer(2)) + ")");
    }
    const QDateTime start = StoredMoment(row.integer(1)).toDateTime(db.computerClock());
    NewTransaction expense;
    expense.accountId = accountId;
    expense.date = localDay(start, db.computerClock());
    expense.type = TransactionType::withdrawal;
    expense.amount = amount;
    expense.categoryId = categoryId;
    expense.comment = comment;
    expense.state = TransactionState::uncleared;
    const qint64 transactionId = addTransaction(db, inner, expense);
    const TripsTable& trips = db.trips();
    db.writeStamped(
        inner, trips,
        [&](const QDateTime& stamp) {
          TripsCompanion changes;
          changes.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp));
          changes.linkedTransactionId = std::optional<qint64>(transactionId);
          (void)trips.update(inner.connection(), changes, u"\"uid\" = ?", uidArgument(tripUid));
        },
        namingUid(tripUid));
    return transactionId;
  });
}

QString mileageExpenseCategory() { return QStringLiteral("Vehicle:Mileage"); }

QFuture<qint64> postTripAsExpense(AppDatabase& db, qint64 accountId, Decimal amount, QString comment,
                                  QString tripUid) {
  return db.transaction<qint64>([&db, accountId, amount = std::move(amount), comment = std::move(comment),
                                 tripUid = std::move(tripUid)](TransactionContext& tx) {
    const qint64 categoryId = getOrCreateCategory(db, tx, mileageExpenseCategory());
    return postTripAsExpense(db, tx, accountId, amount, categoryId, comment, tripUid);
  });
}

QFuture<void> upsertTrip(AppDatabase& db, Trip trip) {
  return db.transaction<void>([&db, trip = std::move(trip)](TransactionContext& tx) { upsertTrip(db, tx, trip); });
}

void deleteTrip(AppDatabase& db, TransactionContext& tx, const QString& uid) {
  softDeleteByUid(db, tx, db.trips(), uid, [](TripsCompanion&) {});
}

QFuture<void> deleteTrip(AppDatabase& db, QString uid) {
  return db.transaction<void>([&db, uid = std::move(uid)](TransactionContext& tx) { deleteTrip(db, tx, uid); });
}

Watch<std::vector<Trip>> watchTrips(AppDatabase& db) {
  return db.watches().watch<std::vector<Trip>>(
      {QStringLiteral("trips"), QStringLiteral("vehicles"), QStringLiteral("mileage_rates"),
       QStringLiteral("transactions")},
      [&db](Connection& connection) {
        CachedStatement select = connection.prepareCached(std::string_view(kLiveTripsSql));
        const TripsTable& trips = db.trips();
        std::vector<Trip> values;
        int vehicleAt = -1;
        int rateAt = -1;
        int transactionAt = -1;
        while (select->step()) {
          const ResultRow row = select->row();
          if (vehicleAt < 0) {
            vehicleAt = row.indexOf(u"vehicle_uid");
            rateAt = row.indexOf(u"rate_uid");
            transactionAt = row.indexOf(u"transaction_uid");
          }
          values.push_back(tripToDomain(trips.map(row), textOrNone(row, vehicleAt), textOrNone(row, rateAt),
                                        textOrNone(row, transactionAt)));
        }
        return values;
      });
}

void upsertVehicle(AppDatabase& db, TransactionContext& tx, const Vehicle& vehicle) {
  requireUidGiven(vehicle.uid);
  requireMoment(vehicle.deletedAt, "deletedAt");
  upsertByUid(db, tx, db.vehicles(), "vehicles", vehicle.uid, vehicleColumns(vehicle));
}

QFuture<void> upsertVehicle(AppDatabase& db, Vehicle vehicle) {
  return db.transaction<void>(
      [&db, vehicle = std::move(vehicle)](TransactionContext& tx) { upsertVehicle(db, tx, vehicle); });
}

void deleteVehicle(AppDatabase& db, TransactionContext& tx, const QString& uid) {
  softDeleteByUid(db, tx, db.vehicles(), uid, [](VehiclesCompanion& changes) { changes.isDefault = false; });
}

QFuture<void> deleteVehicle(AppDatabase& db, QString uid) {
  return db.transaction<void>([&db, uid = std::move(uid)](TransactionContext& tx) { deleteVehicle(db, tx, uid); });
}

void setDefaultVehicle(AppDatabase& db, TransactionContext& tx, const QString& uid) {
  tx.transaction([&](TransactionContext& inner) {
    const VehiclesTable& vehicles = db.vehicles();
    StampedRows everyRow;
    everyRow.everyRow = true;
    db.writeStamped(
        inner, vehicles,
        [&](const QDateTime& stamp) {
          const VehiclesCompanion cleared{.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp)),
                                          .isDefault = false};
          (void)vehicles.update(inner.connection(), cleared,
                                u"\"is_default\" = 1 AND (\"uid\" IS NULL OR \"uid\" <> ?)", uidArgument(uid));
        },
        everyRow);
    db.writeStamped(
        inner, vehicles,
        [&](const QDateTime& stamp) {
          const VehiclesCompanion flagged{.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp)),
                                          .isDefault = true};
          (void)vehicles.update(inner.connection(), flagged, u"\"uid\" = ?", uidArgument(uid));
        },
        namingUid(uid));
  });
}

QFuture<void> setDefaultVehicle(AppDatabase& db, QString uid) {
  return db.transaction<void>(
      [&db, uid = std::move(uid)](TransactionContext& tx) { setDefaultVehicle(db, tx, uid); });
}

Watch<std::vector<Vehicle>> watchVehicles(AppDatabase& db) {
  return valuesWatch<Vehicle, VehicleRowMapping>(db, "vehicles",
                                                 QStringLiteral(R"(SELECT * FROM "vehicles" WHERE "deleted_at" IS NULL)"),
                                                 [](AppDatabase& of) -> const VehiclesTable& { return of.vehicles(); });
}

Watch<std::vector<Vehicle>> watchAllVehiclesIncludingDeleted(AppDatabase& db) {
  return valuesWatch<Vehicle, VehicleRowMapping>(db, "vehicles", QStringLiteral(R"(SELECT * FROM "vehicles")"),
                                                 [](AppDatabase& of) -> const VehiclesTable& { return of.vehicles(); });
}

void upsertMileageRate(AppDatabase& db, TransactionContext& tx, const MileageRate& rate) {
  requireUidGiven(rate.uid);
  requireValue(rate.effectiveFrom.isValid(), "effectiveFrom", "must be a valid day");
  tx.transaction([&](TransactionContext& inner) {
    const std::optional<qint64> existing = idOfUid(inner, "mileage_rates", rate.uid);
    const MileageRatesTable& rates = db.mileageRates();
    StampedRows rows;
    if (existing.has_value()) rows.ids = {*existing};
    db.writeStamped(
        inner, rates,
        [&](const QDateTime& stamp) {
          // deleted_at is not written: an upsert neither revives nor deletes.
          MileageRatesCompanion columns = rateColumns(rate);
          columns.updatedAt = std::optional<StoredMoment>(StoredMoment(stamp));
          if (existing.has_value()) {
            (void)rates.update(inner.connection(), columns, u"\"id\" = ?", {SqlValue(*existing)});
          } else {
            (void)rates.insert(inner.connection(), columns);
          }
        },
        rows);
  });
}

QFuture<void> upsertMileageRate(AppDatabase& db, MileageRate rate) {
  return db.transaction<void>(
      [&db, rate = std::move(rate)](TransactionContext& tx) { upsertMileageRate(db, tx, rate); });
}

Watch<std::vector<MileageRate>> watchMileageRates(AppDatabase& db) {
  return valuesWatch<MileageRate, MileageRateRowMapping>(
      db, "mileage_rates", QStringLiteral(R"(SELECT * FROM "mileage_rates")"),
      [](AppDatabase& of) -> const MileageRatesTable& { return of.mileageRates(); });
}

void upsertClassificationRule(AppDatabase& db, TransactionContext& tx, const ClassificationRule& rule) {
  requireUidGiven(rule.uid);
  requireMoment(rule.deletedAt, "deletedAt");
  requirePoint(rule.pointA, "pointA");
  requirePoint(rule.pointB, "pointB");
  requireFinite(rule.radiusMeters, "radiusMeters");
  upsertByUid(db, tx, db.classificationRules(), "classification_rules", rule.uid, ruleColumns(rule));
}

QFuture<void> upsertClassificationRule(AppDatabase& db, ClassificationRule rule) {
  return db.transaction<void>(
      [&db, rule = std::move(rule)](TransactionContext& tx) { upsertClassificationRule(db, tx, rule); });
}

void deleteClassificationRule(AppDatabase& db, TransactionContext& tx, const QString& uid) {
  softDeleteByUid(db, tx, db.classificationRules(), uid, [](ClassificationRulesCompanion&) {});
}

QFuture<void> deleteClassificationRule(AppDatabase& db, QString uid) {
  return db.transaction<void>(
      [&db, uid = std::move(uid)](TransactionContext& tx) { deleteClassificationRule(db, tx, uid); });
}

Watch<std::vector<ClassificationRule>> watchClassificationRules(AppDatabase& db) {
  return valuesWatch<ClassificationRule, ClassificationRuleRowMapping>(
      db, "classification_rules", QStringLiteral(R"(SELECT * FROM "classification_rules" WHERE "deleted_at" IS NULL)"),
      [](AppDatabase& of) -> const ClassificationRulesTable& { return of.classificationRules(); });
}

}  // namespace pv::mileage
