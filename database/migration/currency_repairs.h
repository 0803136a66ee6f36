// Repairs of currency rows and exchange rates left by older imports and
// program versions: currencies that share a code are merged into one, a
// pair's live rates of one day are reduced to one, and currency codes that
// hold a name ("Euro (EUR)") get the code back. Worker-thread forms run on
// the caller's connection; the future forms run on the database's worker.
// Its futures finish on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <set>

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// Merges currency rows whose codes are equal once trimmed and upper-cased
// into the lowest id: accounts, investments and rates follow it, rates that
// now run from a currency to itself and same-day duplicates are soft-deleted,
// the default currency setting and the manual-rate keys follow, the survivor's
// code is normalised, and losers no longer referenced are deleted. All in one
// transaction; a failure is logged, changes nothing and gives 0. Returns the
// currency rows deleted.
[[nodiscard]] int mergeDuplicateCurrencies(AppDatabase& database, Connection& connection);
[[nodiscard]] QFuture<int> mergeDuplicateCurrencies(AppDatabase& database);

// Keeps one live rate per pair and day (the last hand-entered one of
// `manualIds`, else the highest id) and soft-deletes the others with a
// stamp, noting each group in `notes`. Joins the caller's transaction.
void dedupeSameDateRates(AppDatabase& database, TransactionContext& tx, const std::set<qint64>& manualIds,
                         QStringList& notes);

// Sets the code of a currency whose code is not 2 to 5 capital letters and
// whose name ends in "(XYZ)" to those letters; updated_at stays. Opens no
// transaction of its own. The future form is the doctor's repair
// "currency.garbled".
void repairGarbledCurrencyCodes(AppDatabase& database, Connection& connection);
[[nodiscard]] QFuture<void> repairGarbledCurrencyCodes(AppDatabase& database);

// An account, investment or rate (soft-deleted ones too) still names the
// currency.
[[nodiscard]] bool currencyStillReferenced(Connection& connection, qint64 currencyId);

}  // namespace pv
