// The mileage log's data access: the tables vehicles, trips, mileage_rates
// and classification_rules read and written as the mileage values. Rows
// refer to each other by row id; the values carry uids, converted here (a
// uid that names no row is stored and read as none). Every write is a
// stamped write in one transaction, so a failed write leaves nothing; rows
// are only ever soft-deleted. Each operation has a form over the caller's
// transaction and one that opens its own; the futures and the watches'
// queries finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"
#include "database/engine/watch.h"
#include "mileage/model/mileage_values.h"

namespace pv {
class AppDatabase;
class TransactionContext;
struct Vehicle;
struct MileageRate;
struct ClassificationRule;
}  // namespace pv

namespace pv::mileage {

// A vehicle, rate or rule row without a uid: damage, since an insert always
// fills one. The message names the type and the row.
class MissingUidError final : public Error {
 public:
  using Error::Error;
};

// The row records as values, without the database.
struct VehicleRowMapping {
  [[nodiscard]] static Vehicle toDomain(const pv::Vehicle& row);
};
struct MileageRateRowMapping {
  [[nodiscard]] static MileageRate toDomain(const pv::MileageRate& row);
};
struct ClassificationRuleRowMapping {
  [[nodiscard]] static ClassificationRule toDomain(const pv::ClassificationRule& row);
};

// The row's uid; MissingUidError "<type> row <id> has no uid (clientDefault
// should always populate it)" without one.
[[nodiscard]] QString requireUid(const std::optional<QString>& uid, const char* type, qint64 id);

// Inserts the trip, or writes it over the row of its uid (live or deleted;
// deleted_at follows the value). A posted trip's link to its transaction is
// kept: only posting writes it, so a save of a value read before the post
// cannot unlink it. vehicle_auto_assigned is cleared. ArgumentError for an
// empty uid, a moment that is not valid or a number that is not finite.
void upsertTrip(AppDatabase& db, TransactionContext& tx, const Trip& trip);
QFuture<void> upsertTrip(AppDatabase& db, Trip trip);
// deleted_at and updated_at the stamp; an unknown uid changes nothing. The
// link to a posted transaction stays.
void deleteTrip(AppDatabase& db, TransactionContext& tx, const QString& uid);
QFuture<void> deleteTrip(AppDatabase& db, QString uid);
// The live trips.
[[nodiscard]] Watch<std::vector<Trip>> watchTrips(AppDatabase& db);

// Posts the trip of `tripUid` (deleted or not) as a withdrawal of exactly
// `amount` from the account, on the local day of its start, and links the
// trip to the new transaction, all in one transaction; the new transaction's
// id. StateError "postTripAsExpense: trip <uid> not found" or "... is already
// posted (transaction <id>)", with nothing written.
qint64 postTripAsExpense(AppDatabase& db, TransactionContext& tx, qint64 accountId, const Decimal& amount,
                         qint64 categoryId, const QString& comment, const QString& tripUid);
// The category a trip is posted under: "Vehicle:Mileage".
[[nodiscard]] QString mileageExpenseCategory();
// The same under the live category mileageExpenseCategory(), made in the
// same transaction when there is none.
QFuture<qint64> postTripAsExpense(AppDatabase& db, qint64 accountId, Decimal amount, QString comment,
                                  QString tripUid);

// Inserts the vehicle or writes every column over the row of its uid.
void upsertVehicle(AppDatabase& db, TransactionContext& tx, const Vehicle& vehicle);
QFuture<void> upsertVehicle(AppDatabase& db, Vehicle vehicle);
// Soft-deletes and clears the default flag.
void deleteVehicle(AppDatabase& db, TransactionContext& tx, const QString& uid);
QFuture<void> deleteVehicle(AppDatabase& db, QString uid);
// Flags the vehicle of `uid` as the default and clears every other flag;
// with a uid of no vehicle, none is left flagged.
void setDefaultVehicle(AppDatabase& db, TransactionContext& tx, const QString& uid);
QFuture<void> setDefaultVehicle(AppDatabase& db, QString uid);
// The live vehicles; every vehicle.
[[nodiscard]] Watch<std::vector<Vehicle>> watchVehicles(AppDatabase& db);
[[nodiscard]] Watch<std::vector<Vehicle>> watchAllVehiclesIncludingDeleted(AppDatabase& db);

// Inserts the rate or writes it over the row of its uid; deleted_at is
// never written, so an upsert neither revives nor deletes a rate.
void upsertMileageRate(AppDatabase& db, TransactionContext& tx, const MileageRate& rate);
QFuture<void> upsertMileageRate(AppDatabase& db, MileageRate rate);
// Every rate, deleted ones included (each with its deletedAt).
[[nodiscard]] Watch<std::vector<MileageRate>> watchMileageRates(AppDatabase& db);

void upsertClassificationRule(AppDatabase& db, TransactionContext& tx, const ClassificationRule& rule);
QFuture<void> upsertClassificationRule(AppDatabase& db, ClassificationRule rule);
void deleteClassificationRule(AppDatabase& db, TransactionContext& tx, const QString& uid);
QFuture<void> deleteClassificationRule(AppDatabase& db, QString uid);
// The live rules.
[[nodiscard]] Watch<std::vector<ClassificationRule>> watchClassificationRules(AppDatabase& db);

}  // namespace pv::mileage
