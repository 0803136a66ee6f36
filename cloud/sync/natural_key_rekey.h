// The natural-key rekey of row application: an incoming live row of a keyed
// table (a category's budget limit for a month, an account's reconciliation
// on a day at an ending balance, an investment's price on a day, the rate
// between two currency codes on a day) whose uid no local row has takes over
// the live local row of the same key, so one key keeps one row. Worker
// thread only, inside the pull's transaction; database failures throw
// DatabaseError, and every malformed or unresolvable input gives false.
#pragma once

#include <QString>

#include <optional>

#include "core/json_text.h"

namespace pv {

class AppDatabase;
class TransactionContext;

// True when a local row of `table` took `incomingUid`: the most recently
// changed live row (then the highest id) of the same key. Tables without a
// natural key give false.
[[nodiscard]] bool rekeyRowOfSameNaturalKey(AppDatabase& db, TransactionContext& tx, const QString& table,
                                            const QString& incomingUid, const OrderedJson& row);
// The exchange-rate form: the key is both currency codes and the day.
[[nodiscard]] bool rekeyRateOfSameNaturalKey(AppDatabase& db, TransactionContext& tx, const QString& incomingUid,
                                             const OrderedJson& row);

// Gives the row `localId` of `table` (a synchronised table) the uid `newUid`.
// Once change capture has scanned the table (its cursor above 0), the old
// uid is queued as a deletion stamped now and the new one with the row's
// `updated_at`, unless it is queued already.
void rekeyTo(AppDatabase& db, TransactionContext& tx, const QString& table, qint64 localId,
             const std::optional<QString>& oldUid, const QString& newUid, std::optional<qint64> rowUpdatedAtSecs);

}  // namespace pv
