// The document's currencies as state values: the live exchange-rate rows,
// the keys of the rates typed by hand, the latest rates to convert with,
// the rows that name one currency and the base (default) currency. Each
// follows the open document. UI thread only.
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/state_fwd.h"
#include "database/access/money/base_currency_choice.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/latest_rate_rows.h"
#include "database/access/money/manual_rate_keys.h"
#include "investments/document_currencies.h"

namespace pv {

template <class T>
class StreamProvider;
struct Currency;
struct ExchangeRate;

// The live rate rows in id order, again after every change of the rates
// (one shared list: a document may hold hundreds of thousands).
extern const StreamProvider<ExchangeRateRows> exchangeRatesStreamProvider;

// The stored set of typed-rate keys (a malformed one reads as empty), read
// again whenever the rate rows arrive; the set read before stays until the
// new one is there.
class ManualRateKeysController final : public LoadOnceController<AsyncValue<ManualRateKeys>, ManualRateKeys> {
 public:
  AsyncValue<ManualRateKeys> build(Ref& ref) override;

 private:
  void loaded(const ManualRateKeys& keys) override;
  void loadFailed(const std::exception_ptr& error) override;
};
extern const ControllerProvider<ManualRateKeysController> manualRateKeysProvider;

// latestRateRows of the open document: the rows the latest rates are chosen
// from and the typed keys, read again after every write of the rates.
extern const StreamProvider<LatestRateRows> latestRateRowsProvider;

// latestFxRates over the rate rows and the typed keys (each empty while it
// loads or failed), with no same-currency map: the callers fold the rows
// of one code themselves (canonicalRates). Computed over latestRateRows,
// which gives the same rates as every live row without mapping them all on
// each change. Never null.
extern const ComputedProvider<std::shared_ptr<const std::vector<FxRate>>> latestFxRatesProvider;

// sameCurrencyIdsOf the document's currencies; empty while they load.
extern const ComputedProvider<SameCurrencyIds> sameCurrencyIdsProvider;

// The id of the document's base currency (baseCurrencyRow: the stored
// choice, else the lowest id), none until it has loaded and for a document
// without currencies. Loaded again on every notice of baseCurrencyChanges.
class DefaultCurrency final : public LoadOnceController<std::optional<qint64>, std::optional<Currency>> {
 public:
  std::optional<qint64> build(Ref& ref) override;
  // The state becomes `currencyId` at once; the choice is then stored
  // through chooseBaseCurrency, whose future is returned and need not be
  // awaited. Without a document only the state changes.
  QFuture<void> set(qint64 currencyId);
  // Reads the base currency of the document again, as after an import
  // wrote it; the state keeps its value until the read answers.
  void reload();

 private:
  void loaded(const std::optional<Currency>& base) override;
  void stopped() override;

  BaseCurrencySubscription changes_;
};
extern const ControllerProvider<DefaultCurrency> defaultCurrencyProvider;

}  // namespace pv
