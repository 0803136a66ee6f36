#include "reports/conversion/base_converter.h"

#include <algorithm>
#include <utility>

#include "database/tables/accounts_table.h"

namespace pv {

BaseConverter::BaseConverter(std::map<qint64, std::optional<qint64>> currencyByAccount,
                             std::optional<qint64> baseCurrencyId, std::optional<qint64> noCurrencyId,
                             std::vector<FxRate> rates, SameCurrencyIds sameCurrency)
    : currencyByAccount_(std::move(currencyByAccount)),
      baseCurrencyId_(baseCurrencyId),
      noCurrencyId_(noCurrencyId),
      rates_(std::move(rates)),
      sameCurrency_(std::move(sameCurrency)) {}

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
  const auto found = currencyByAccount_.find(accountId);
  if (found == currencyByAccount_.end()) return std::nullopt;
  const std::optional<qint64> currency = found->second ? found->second : noCurrencyId_;
  if (!currency) return std::nullopt;
  return canonical(*currency);
}

std::optional<qint64> BaseConverter::baseCurrencyId() const {
  return baseCurrencyId_ ? std::optional<qint64>(canonical(*baseCurrencyId_)) : std::nullopt;
}

Decimal BaseConverter::toBase(const Decimal& amount, qint64 accountId) {
  return _toBase(amount, currencyOfAccount(accountId));
}

Decimal BaseConverter::toBaseFromCurrency(const Decimal& amount, std::optional<qint64> currencyId) {
  const std::optional<qint64> currency = currencyId ? currencyId : noCurrencyId_;
  return _toBase(amount, currency ? std::optional<qint64>(canonical(*currency)) : std::nullopt);
}

Decimal BaseConverter::_toBase(const Decimal& amount, std::optional<qint64> currencyId) {
  if (!baseCurrencyId_ || !currencyId) return amount;
  const qint64 base = canonical(*baseCurrencyId_);
  if (*currencyId == base) return amount;
  const FxLookup lookup = findRateDetailed(rates_, *currencyId, base);
  if (lookup.source == FxRateSource::fallback &&
      std::find(fallbackCurrencies_.begin(), fallbackCurrencies_.end(), *currencyId) == fallbackCurrencies_.end()) {
    fallbackCurrencies_.push_back(*currencyId);
  }
  return amount * lookup.rate;
}

}  // namespace pv
