#include "investments/state/currency_state.h"

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"

namespace pv {
namespace {

template <class T>
const T& dataOr(const AsyncValue<T>& value) {
  static const T none{};
  return value.hasData() ? value.value() : none;
}

}  // namespace

const StreamProvider<ExchangeRateRows> exchangeRatesStreamProvider =
    documentStream<ExchangeRateRows>("exchangeRatesStreamProvider", &watchExchangeRates, Lifetime::whileWatched);

AsyncValue<ManualRateKeys> ManualRateKeysController::build(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  dropLoad();  // a read of the document before is dropped
  if (db == nullptr) return AsyncValue<ManualRateKeys>::loading();
  ref.listen(exchangeRatesStreamProvider, [this, db](const auto*, const AsyncValue<ExchangeRateRows>& rows) {
    if (rows.hasData()) load(loadManualRateKeysOrNone(*db));
  });
  load(loadManualRateKeysOrNone(*db));
  return AsyncValue<ManualRateKeys>::loading();
}

void ManualRateKeysController::loaded(const ManualRateKeys& keys) { setState(AsyncValue<ManualRateKeys>::data(keys)); }

void ManualRateKeysController::loadFailed(const std::exception_ptr& error) {
  setState(AsyncValue<ManualRateKeys>::failure(error));
}

const ControllerProvider<ManualRateKeysController> manualRateKeysProvider(
    QStringLiteral("manualRateKeysProvider"), [] { return std::make_unique<ManualRateKeysController>(); },
    Lifetime::whileWatched);

const StreamProvider<LatestRateRows> latestRateRowsProvider =
    documentStream<LatestRateRows>("latestRateRowsProvider", &watchLatestRateRows, Lifetime::whileWatched);

const ComputedProvider<std::shared_ptr<const std::vector<FxRate>>> latestFxRatesProvider(
    QStringLiteral("latestFxRatesProvider"),
    [](Ref& ref) {
      const LatestRateRows& latest = dataOr(ref.watch(latestRateRowsProvider));
      return std::make_shared<const std::vector<FxRate>>(latestFxRates(*latest.rows, latest.manualKeys));
    },
    Lifetime::whileWatched);

const ComputedProvider<SameCurrencyIds> sameCurrencyIdsProvider(
    QStringLiteral("sameCurrencyIdsProvider"),
    [](Ref& ref) { return sameCurrencyIdsOf(dataOr(ref.watch(currenciesStreamProvider))); }, Lifetime::whileWatched);

std::optional<qint64> DefaultCurrency::build(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  dropLoad();
  changes_ = {};
  if (db == nullptr) return std::nullopt;
  changes_ = baseCurrencyChanges(*db).subscribe([this, db] { load(baseCurrencyRow(*db)); });
  load(baseCurrencyRow(*db));
  return std::nullopt;
}

QFuture<void> DefaultCurrency::set(qint64 currencyId) {
  choose(currencyId);
  AppDatabase* const db = container().read(databaseProvider);
  if (db == nullptr) return QtFuture::makeReadyFuture();
  return chooseBaseCurrency(*db, currencyId);
}

void DefaultCurrency::reload() {
  AppDatabase* const db = container().read(databaseProvider);
  if (db != nullptr) load(baseCurrencyRow(*db));
}

void DefaultCurrency::loaded(const std::optional<Currency>& base) {
  setState(base ? std::optional<qint64>(base->id) : std::nullopt);
}

void DefaultCurrency::stopped() {
  changes_ = {};
  LoadOnceController::stopped();
}

const ControllerProvider<DefaultCurrency> defaultCurrencyProvider(
    QStringLiteral("defaultCurrencyProvider"), [] { return std::make_unique<DefaultCurrency>(); },
    Lifetime::whileWatched);

}  // namespace pv
