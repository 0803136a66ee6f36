#include "reports/conversion/base_converter.h"

#include <algorithm>
#include <utility>

#include "database/tables/accounts_table.h"

namespace pv {

BaseConverter::BaseConverter(std::map<qint64, std::optional<qint64>> currencyByAccount,
                             std::optional<qint64> baseCurrencyId, std::optional<qint64> noCurrencyId,
                             std::vector<FxRate> rates, SameCurrencyIds sameCurrency)
    : baseCurrencyId_(baseCurrencyId),
      noCurrencyId_(noCurrencyId),
      rates_(std::move(rates)),
      sameCurrency_(std::move(sameCurrency)) {
  accountCurrencies_.reserve(currencyByAccount.size());
  for (const auto& [accountId, currencyId] : currencyByAccount) {
    const std::optional<qint64> currency = currencyId ? currencyId : noCurrencyId_;
    accountCurrencies_.push_back({accountId, currency ? std::optional<qint64>(canonical(*currency)) : std::nullopt});
  }
  if (baseCurrencyId_) canonicalBase_ = canonical(*baseCurrencyId_);
}

BaseConverter BaseConverter::forAccounts(std::span<const Account> accounts, std::optional<qint64> baseCurrencyId,
                                         std::optional<qint64> noCurrencyId, std::span<const FxRate> rates,
                                         const SameCurrencyIds& sameCurrency) {
  std::map<qint64, std::optional<qint64>> currencyByAccount;
  for (const Account& account : accounts) currencyByAccount.insert_or_assign(account.id, account.currencyId);
  return BaseConverter(std::move(currencyByAccount), baseCurrencyId, noCurrencyId,
                       canonicalRates(rates, sameCurrency), sameCurrency);
}

qint64 BaseConverter::canonical(qint64 currencyId) const { return sameCurrencyId(sameCurrency_, currencyId); }

std::optional<qint64> BaseConverter::currencyOfAccount(qint64 accountId) const {
  // In id order, as the map they come from.
  const auto found = std::lower_bound(accountCurrencies_.begin(), accountCurrencies_.end(), accountId,
                                      [](const AccountCurrency& a, qint64 id) { return a.accountId < id; });
  if (found == accountCurrencies_.end() || found->accountId != accountId) return std::nullopt;
  return found->currencyId;
}

std::optional<qint64> BaseConverter::baseCurrencyId() const { return canonicalBase_; }

Decimal BaseConverter::toBase(const Decimal& amount, qint64 accountId) {
  return _toBase(amount, currencyOfAccount(accountId));
}

Decimal BaseConverter::toBaseFromCurrency(const Decimal& amount, std::optional<qint64> currencyId) {
  const std::optional<qint64> currency = currencyId ? currencyId : noCurrencyId_;
  return _toBase(amount, currency ? std::optional<qint64>(canonical(*currency)) : std::nullopt);
}

Decimal BaseConverter::_toBase(const Decimal& amount, std::optional<qint64> currencyId) {
  if (!canonicalBase_ || !currencyId) return amount;
  const qint64 base = *canonicalBase_;
  if (*currencyId == base) return amount;
  // The rates never change for the converter: each currency's is looked up once.
  for (const auto& [met, rate] : ratesMet_) {
    if (met == *currencyId) return amount * rate;
  }
  const FxLookup lookup = findRateDetailed(rates_, *currencyId, base);
  if (lookup.source == FxRateSource::fallback &&
      std::find(fallbackCurrencies_.begin(), fallbackCurrencies_.end(), *currencyId) == fallbackCurrencies_.end()) {
    fallbackCurrencies_.push_back(*currencyId);
  }
  ratesMet_.emplace_back(*currencyId, lookup.rate);
  return amount * lookup.rate;
}

}  // namespace pv
