#include "investments/state/currency_values.h"

#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "database/tables/currencies_table.h"
#include "investments/state/currency_state.h"
#include "investments/state/money_styles_state.h"

namespace pv {

const ComputedProvider<CurrencyValues> currencyValuesProvider(
    QStringLiteral("currencyValuesProvider"),
    [](Ref& ref) {
      const AsyncValue<std::vector<Currency>>& currencies = ref.watch(currenciesStreamProvider);
      return CurrencyValues{
          .latestFxRates = ref.watch(latestFxRatesProvider),
          .sameCurrencyIds = ref.watch(sameCurrencyIdsProvider),
          .baseCurrencyId = ref.watch(defaultCurrencyProvider),
          .usdCurrencyId = currencies.hasData() ? usDollarCurrencyId(currencies.value()) : std::nullopt,
          .baseMoneyStyle = ref.watch(baseMoneyStyleProvider)};
    },
    Lifetime::whileWatched);

}  // namespace pv
