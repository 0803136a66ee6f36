// The exchange rates the user entered by hand, kept in the setting
// "fx.manualRateKeys" as a JSON list of keys "<from id>:<to id>:<yyyy-MM-dd>".
// Worker thread only; each call joins whatever transaction is open on the
// connection. Failures of the statements throw DatabaseError.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <map>
#include <set>

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// "fx.manualRateKeys".
[[nodiscard]] QString manualRateKeysSettingKey();

// The ids of the live rates whose key is listed; none when the setting is
// absent, empty, not JSON or not a list. Reads only.
[[nodiscard]] std::set<qint64> manualRateRowIds(const AppDatabase& database, Connection& connection);
// The same inside the caller's transaction, or in one of its own.
[[nodiscard]] std::set<qint64> manualRateRowIds(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<std::set<qint64>> manualRateRowIds(AppDatabase& db);

// Rewrites the listed keys through `currencyMap` (old currency id to new),
// dropping a key whose two ids become equal and a key already listed; other
// entries stay as they are. A setting that is not a JSON list is left alone
// with a note; an absent or empty one changes nothing.
void remapManualRateKeys(const AppDatabase& database, Connection& connection,
                         const std::map<qint64, qint64>& currencyMap, QStringList& notes);

}  // namespace pv
