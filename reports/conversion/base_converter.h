// Turns amounts of accounts and currencies into the base currency at one
// rate per currency pair, and remembers the currencies that had no usable
// rate and were taken one to one. Exact: nothing rounds. Made for one
// computation and used on one thread; never shared between computations.
#pragma once

#include <QtGlobal>

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/exchange.h"
#include "investments/document_currencies.h"

namespace pv {

struct Account;

class BaseConverter {
 public:
  // Stores everything as given: `rates` should already be canonical.
  BaseConverter(std::map<qint64, std::optional<qint64>> currencyByAccount, std::optional<qint64> baseCurrencyId,
                std::optional<qint64> noCurrencyId, std::vector<FxRate> rates, SameCurrencyIds sameCurrency);

  // Each account's own currency (none for an account without one), the
  // rates made canonical with canonicalRates.
  [[nodiscard]] static BaseConverter forAccounts(std::span<const Account> accounts,
                                                 std::optional<qint64> baseCurrencyId,
                                                 std::optional<qint64> noCurrencyId, std::span<const FxRate> rates,
                                                 const SameCurrencyIds& sameCurrency);

  // The canonical base currency; none without one.
  [[nodiscard]] std::optional<qint64> baseCurrencyId() const;

  // The account's canonical currency, noCurrencyId standing in for none;
  // none for an account the converter does not hold, or with neither.
  [[nodiscard]] std::optional<qint64> currencyOfAccount(qint64 accountId) const;

  // The amount of that account in the base currency.
  [[nodiscard]] Decimal toBase(const Decimal& amount, qint64 accountId);
  // The amount of that currency (none: noCurrencyId) in the base currency.
  [[nodiscard]] Decimal toBaseFromCurrency(const Decimal& amount, std::optional<qint64> currencyId);
  // The amount of a canonical currency in the base currency: unchanged with
  // no base or no currency; at rate 1, the currency recorded, when the rate
  // is missing or zero.
  [[nodiscard]] Decimal _toBase(const Decimal& amount, std::optional<qint64> currencyId);

  // The currencies converted one to one for want of a rate, each once, in
  // the order first met.
  [[nodiscard]] const std::vector<qint64>& fallbackCurrencies() const { return fallbackCurrencies_; }

 private:
  [[nodiscard]] qint64 canonical(qint64 currencyId) const;

  struct AccountCurrency {
    qint64 accountId;
    std::optional<qint64> currencyId;  // canonical, noCurrencyId standing in for none
  };

  // Resolved once, by account id: every amount of a run asks.
  std::vector<AccountCurrency> accountCurrencies_;
  std::optional<qint64> canonicalBase_;
  // The rate of each currency already converted, first met first.
  std::vector<std::pair<qint64, Decimal>> ratesMet_;
  std::optional<qint64> baseCurrencyId_;
  std::optional<qint64> noCurrencyId_;
  std::vector<FxRate> rates_;
  SameCurrencyIds sameCurrency_;
  std::vector<qint64> fallbackCurrencies_;
};

}  // namespace pv
