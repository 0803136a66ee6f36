// What the reports read of the document's currencies: the latest exchange
// rates, the rows that name one currency, the base currency and the US
// dollar row, and the base currency's money style. The currency services below the screens supply them by
// overriding currencyValuesProvider; alone it holds no rates and no ids.
// UI thread only.
#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_container.h"
#include "core/exchange.h"
#include "database/access/accounts/account_money_style.h"
#include "investments/document_currencies.h"

namespace pv {

struct CurrencyValues {
  // The newest rate of each pair, on canonical ids; never null.
  std::shared_ptr<const std::vector<FxRate>> latestFxRates = std::make_shared<const std::vector<FxRate>>();
  SameCurrencyIds sameCurrencyIds{};
  std::optional<qint64> baseCurrencyId = std::nullopt;
  // The lowest-id row coded "USD": the currency of an account without one.
  std::optional<qint64> usdCurrencyId = std::nullopt;
  // How base-currency amounts are written; no symbol, 2 places and the
  // default marks until the currencies are read.
  MoneyStyle baseMoneyStyle{};

  friend bool operator==(const CurrencyValues&, const CurrencyValues&) = default;
};

extern const ComputedProvider<CurrencyValues> currencyValuesProvider;
// The base money style of currencyValuesProvider alone.
extern const ComputedProvider<MoneyStyle> baseMoneyStyleProvider;

}  // namespace pv
