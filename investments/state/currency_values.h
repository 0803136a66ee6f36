// What the reports read of the document's currencies in one value: the
// latest exchange rates, the rows that name one currency, the base currency
// and the US dollar row, and the base currency's money style, from the
// currency state values. UI thread only.
#pragma once

#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "core/exchange.h"
#include "database/values/accounts/account_money_style.h"
#include "investments/document_currencies.h"

namespace pv {

struct CurrencyValues {
  // latestFxRatesProvider: the latest rate of each pair on the rows' own
  // ids (fold them with canonicalRates); never null.
  std::shared_ptr<const std::vector<FxRate>> latestFxRates = std::make_shared<const std::vector<FxRate>>();
  SameCurrencyIds sameCurrencyIds{};
  // defaultCurrencyProvider.
  std::optional<qint64> baseCurrencyId = std::nullopt;
  // The lowest-id row coded "USD": the currency of an account without one.
  std::optional<qint64> usdCurrencyId = std::nullopt;
  // baseMoneyStyleProvider: pending until the currencies are read.
  MoneyStyle baseMoneyStyle = MoneyStyle::pending();

  friend bool operator==(const CurrencyValues&, const CurrencyValues&) = default;
};

extern const ComputedProvider<CurrencyValues> currencyValuesProvider;

}  // namespace pv
