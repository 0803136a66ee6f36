#include "investments/manual_rates.h"

#include "core/error.h"
#include "core/exchange.h"
#include "core/rational.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/tables/exchange_rates_table.h"

namespace pv {

ManualRateDirection storedDirection(AppDatabase& db, TransactionContext& tx, qint64 baseId, qint64 otherId) {
  if (liveRateExists(db, tx, otherId, baseId)) return {otherId, baseId};
  return {baseId, otherId};
}

void checkManualRate(const ManualRate& input) {
  if (input.rate.signum() <= 0) throw ArgumentError("rate", "must be above zero");
  const qint64 base = input.baseCurrencyId;
  const qint64 other = input.fromCurrencyId == base ? input.toCurrencyId : input.fromCurrencyId;
  if (other == base || (input.fromCurrencyId != base && input.toCurrencyId != base)) {
    throw ArgumentError("pair", "a manual rate is between the base currency and one other");
  }
}

ManualRateDirection saveManualRate(AppDatabase& db, TransactionContext& tx, const ManualRate& input) {
  checkManualRate(input);
  const qint64 base = input.baseCurrencyId;
  const qint64 other = input.fromCurrencyId == base ? input.toCurrencyId : input.fromCurrencyId;
  const ManualRateDirection direction = storedDirection(db, tx, base, other);
  const Decimal value = direction.from == input.fromCurrencyId
                            ? input.rate
                            : (Decimal(1) / input.rate).toDecimal(kInverseRatePlaces);
  upsertExchangeRate(db, tx, ExchangeRatesCompanion::insert(direction.from, direction.to, input.date, value));
  ManualRateKeys keys = loadManualRateKeys(db, tx);
  if (keys.insert(manualRateKey(direction.from, direction.to, input.date)).second) saveManualRateKeys(db, tx, keys);
  return direction;
}

QFuture<ManualRateDirection> saveManualRate(AppDatabase& db, ManualRate input) {
  checkManualRate(input);
  return db.transaction<ManualRateDirection>(
      [&db, input = std::move(input)](TransactionContext& tx) { return saveManualRate(db, tx, input); });
}

ManualRateDirection replaceManualRate(AppDatabase& db, TransactionContext& tx, const ExchangeRate& oldRow,
                                      const ManualRate& input) {
  checkManualRate(input);
  deleteRate(db, tx, oldRow);
  return saveManualRate(db, tx, input);
}

QFuture<ManualRateDirection> replaceManualRate(AppDatabase& db, ExchangeRate oldRow, ManualRate input) {
  checkManualRate(input);
  return db.transaction<ManualRateDirection>(
      [&db, oldRow = std::move(oldRow), input = std::move(input)](TransactionContext& tx) {
        return replaceManualRate(db, tx, oldRow, input);
      });
}

void deleteRate(AppDatabase& db, TransactionContext& tx, const ExchangeRate& row) {
  deleteExchangeRate(db, tx, row.id);
  ManualRateKeys keys = loadManualRateKeys(db, tx);
  if (keys.erase(manualRateKey(row.fromCurrencyId, row.toCurrencyId, row.date)) > 0) saveManualRateKeys(db, tx, keys);
}

QFuture<void> deleteRate(AppDatabase& db, ExchangeRate row) {
  return db.transaction<void>([&db, row = std::move(row)](TransactionContext& tx) { deleteRate(db, tx, row); });
}

}  // namespace pv
