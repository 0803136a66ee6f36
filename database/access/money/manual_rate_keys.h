// The exchange rates the user typed by hand, kept in the setting
// "fx.manualRateKeys" as a JSON array of keys "<from id>:<to id>:<day>",
// sorted as texts; an empty set is never stored (the setting goes). This is
// the one reader and writer of that setting. The forms over a connection or
// a transaction join whatever transaction is open on it; failures of the
// statements throw DatabaseError. Worker thread only, except the pure key
// functions. Its futures finish on the document's database worker thread.
#pragma once

#include <QDate>
#include <QFuture>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <set>

#include "core/error.h"

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// Keys in ascending text order.
using ManualRateKeys = std::set<QString>;

// The stored text is not JSON or not an array of texts.
class MalformedManualRateKeys : public Error {
 public:
  using Error::Error;
};

// "fx.manualRateKeys".
[[nodiscard]] QString manualRateKeysSettingKey();

// "3:1:2024-03-05": the ids in decimal, the year unpadded, month and day on
// two digits. One direction: 3:1 and 1:3 are different keys.
[[nodiscard]] QString manualRateKey(qint64 fromCurrencyId, qint64 toCurrencyId, QDate day);
[[nodiscard]] bool isManualRate(const ManualRateKeys& keys, qint64 fromCurrencyId, qint64 toCurrencyId, QDate day);

// The set a stored text holds: an absent or empty text is the empty set;
// none when it is not JSON or not an array of texts.
[[nodiscard]] std::optional<ManualRateKeys> parseManualRateKeys(const std::optional<QString>& stored);
// The stored set; none when malformed.
[[nodiscard]] std::optional<ManualRateKeys> readManualRateKeys(const AppDatabase& database, Connection& connection);

// The stored set; MalformedManualRateKeys when it is malformed.
[[nodiscard]] ManualRateKeys loadManualRateKeys(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<ManualRateKeys> loadManualRateKeys(AppDatabase& db);
// The same, a malformed set read as the empty set.
[[nodiscard]] ManualRateKeys loadManualRateKeysOrNone(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<ManualRateKeys> loadManualRateKeysOrNone(AppDatabase& db);

// Stores the set: the setting is cleared for an empty one.
void saveManualRateKeys(AppDatabase& db, TransactionContext& tx, const ManualRateKeys& keys);

// Whether that rate is marked typed; none when the stored set is malformed.
[[nodiscard]] std::optional<bool> isRateTyped(AppDatabase& db, TransactionContext& tx, qint64 fromCurrencyId,
                                              qint64 toCurrencyId, QDate day);
[[nodiscard]] QFuture<std::optional<bool>> isRateTyped(AppDatabase& db, qint64 fromCurrencyId, qint64 toCurrencyId,
                                                       QDate day);
// Marks or unmarks that rate inside the caller's transaction, storing the
// set only when it changed; a malformed stored set is left as it is.
void setRateTyped(AppDatabase& db, TransactionContext& tx, qint64 fromCurrencyId, qint64 toCurrencyId, QDate day,
                  bool typed);

// The ids of the live rates whose key is in the stored set (a malformed set
// holds none). Reads only.
[[nodiscard]] std::set<qint64> manualRateRowIds(const AppDatabase& database, Connection& connection);
[[nodiscard]] std::set<qint64> manualRateRowIds(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::set<qint64>> manualRateRowIds(AppDatabase& db);

// Rewrites the listed keys through `currencyMap` (old currency id to new),
// dropping a key whose two ids become equal and a key already listed; other
// entries stay as they are. A setting that is not a JSON list is left alone
// with a note; an absent or empty one changes nothing.
void remapManualRateKeys(const AppDatabase& database, Connection& connection,
                         const std::map<qint64, qint64>& currencyMap, QStringList& notes);

}  // namespace pv
