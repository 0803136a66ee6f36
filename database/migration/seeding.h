// What every open of a document makes sure of before anyone reads the
// ledger: one currency, one portfolio and a document uid, with the dates
// correction, the currency merge, the natural-key survivors and the uid
// repair around them in a fixed order; the seeding of an empty bank list; and
// the counter of records the sync engine repaired. Statements run on the
// document's worker; the futures carry their failures and finish there,
// but ensureSeeded's, which finishes on a pool thread.
#pragma once

#include <QFuture>

#include <functional>
#include <span>

#include "database/dates_correction_result.h"

namespace pv {

class AppDatabase;
struct BankCatalogEntry;

// The steps of the seeding that live in other units, supplied by the caller.
// Each returns the future of its own work on the given database.
struct SeedingSteps {
  std::function<QFuture<DatesCorrectionResult>(AppDatabase&)> correctDatesAtOpen;
  std::function<QFuture<void>(AppDatabase&)> mergeDuplicateCurrencies;
  std::function<QFuture<void>(AppDatabase&)> keepOneSurvivorPerNaturalKeyOf;
};

// Runs, each after the previous has finished: the dates correction; the seed
// currency "USD" when there is no currency row; the portfolio "Main" when
// there is no portfolio row (a soft-deleted one counts); "document.uid" when
// absent; the currency merge; the natural-key survivors, only after a clean
// dates correction; the non-opaque uid repair. Catches nothing: the first
// failing step fails the future, and the steps done stay done (each is safe
// to repeat at the next open). Throws ArgumentError at once when a step is
// missing. The steps are called one after another on a thread of the
// global pool, never the caller's. The database must outlive the future.
[[nodiscard]] QFuture<void> ensureSeeded(AppDatabase& db, SeedingSteps steps);
// The same with the real steps: the dates correction at open, the currency
// merge and the natural-key survivors.
[[nodiscard]] SeedingSteps openSeedingSteps();
[[nodiscard]] QFuture<void> ensureSeeded(AppDatabase& db);

// The seed steps of this unit, one worker task each.
[[nodiscard]] QFuture<void> seedCurrencyIfNone(AppDatabase& db);
[[nodiscard]] QFuture<void> seedPortfolioIfNone(AppDatabase& db);
[[nodiscard]] QFuture<void> seedDocumentUidIfAbsent(AppDatabase& db);

// Fills a banks table that has no row at all (live or soft-deleted) with the
// seed rows of `entries` (bankSeedRows: name order, at most 500, derived uids,
// stamped at the epoch, so every device seeds the same rows). All rows go in
// one transaction: a failure leaves the table empty for the next try.
[[nodiscard]] QFuture<void> ensureSeededBanks(AppDatabase& db, std::span<const BankCatalogEntry> entries);

// "sync.integrityRepairs" as a decimal integer; 0 when absent or unreadable.
[[nodiscard]] QFuture<qint64> integrityRepairCount(AppDatabase& db);
// Adds `count` to it, overwriting a value that does not read as a number.
[[nodiscard]] QFuture<void> addIntegrityRepairs(AppDatabase& db, qint64 count);

}  // namespace pv
