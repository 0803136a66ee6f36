// Exchange rates typed by hand: an ordinary rate row between the base
// currency and one other, marked by its key in the stored set (see
// manual_rate_keys.h). Each operation runs the row's write and the set's
// read-modify-write in one transaction: the form over a transaction joins
// the caller's, the other opens its own and returns a future that finishes
// on the document's database worker thread. A refusal or failure leaves
// rows and setting as they were.
#pragma once

#include <QDate>
#include <QFuture>

#include "core/decimal.h"

namespace pv {

class AppDatabase;
class TransactionContext;
struct ExchangeRate;

// One typed rate: units of `toCurrencyId` per unit of `fromCurrencyId` on
// `date`; one of the two is `baseCurrencyId`.
struct ManualRate {
  qint64 baseCurrencyId = 0;
  QDate date{};
  qint64 fromCurrencyId = 0;
  Decimal rate{};
  qint64 toCurrencyId = 0;
};

// The direction in which a typed rate of a pair is stored.
struct ManualRateDirection {
  qint64 from = 0;
  qint64 to = 0;

  friend bool operator==(const ManualRateDirection&, const ManualRateDirection&) = default;
};

// From `otherId` to the base when a live rate of any day runs that way,
// else from the base to `otherId`.
[[nodiscard]] ManualRateDirection storedDirection(AppDatabase& db, TransactionContext& tx, qint64 baseId,
                                                  qint64 otherId);

// Refuses a rate at or below zero (ArgumentError "rate: must be above
// zero") and a pair that is not the base and one other (ArgumentError
// "pair: a manual rate is between the base currency and one other").
void checkManualRate(const ManualRate& input);

// Writes the rate on its pair and day in the stored direction (inverted
// exactly, else cut after 10 places, when typed the other way) and marks
// it typed. A malformed stored set fails it (MalformedManualRateKeys).
ManualRateDirection saveManualRate(AppDatabase& db, TransactionContext& tx, const ManualRate& input);
[[nodiscard]] QFuture<ManualRateDirection> saveManualRate(AppDatabase& db, ManualRate input);

// Deletes `oldRow` as deleteRate does and saves `input`; the new values are
// checked before anything is written.
ManualRateDirection replaceManualRate(AppDatabase& db, TransactionContext& tx, const ExchangeRate& oldRow,
                                      const ManualRate& input);
[[nodiscard]] QFuture<ManualRateDirection> replaceManualRate(AppDatabase& db, ExchangeRate oldRow, ManualRate input);

// Soft-deletes the row (when live) and drops its key from the set, storing
// the set only when the key was there.
void deleteRate(AppDatabase& db, TransactionContext& tx, const ExchangeRate& row);
[[nodiscard]] QFuture<void> deleteRate(AppDatabase& db, ExchangeRate row);

}  // namespace pv
