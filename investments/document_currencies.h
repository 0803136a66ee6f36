// The document's currencies read from its rows: a money style per currency
// row, which rows name one currency, the currency an account or a security
// is effectively kept in, and the exchange rates to look up. Pure functions
// over rows; callable from any thread.
#pragma once

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/exchange.h"
#include "core/money.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/values/accounts/account_money_style.h"

namespace pv {

struct Currency;
struct ExchangeRate;

struct RowMoneyStyles {
  std::map<qint64, MoneyStyle> byCurrencyId{};
  MoneyStyle fallback{};

  // The style of that currency; the fallback for none or an unknown id.
  [[nodiscard]] const MoneyStyle& of(std::optional<qint64> currencyId) const;
};

// A style per currency row as the doctor words amounts (its own symbol, its
// decimal places up to 8); the fallback is the default currency's style,
// else that of the lowest-id row coded "USD", else "$" with two places. The
// screens' styles are documentMoneyStyles (money_styles.h).
[[nodiscard]] RowMoneyStyles rowMoneyStyles(std::span<const Currency> currencies,
                                                      std::optional<qint64> defaultCurrencyId,
                                                      const NumberMarks& marks);

// Currency id to its canonical id: of the rows whose code, trimmed and
// upper-cased, is the same, the lowest id is canonical and the others map
// to it. Canonical ids are not keys.
using SameCurrencyIds = std::map<qint64, qint64>;
[[nodiscard]] SameCurrencyIds sameCurrencyIdsOf(std::span<const Currency> currencies);
[[nodiscard]] qint64 sameCurrencyId(const SameCurrencyIds& same, qint64 currencyId);

// The lowest id among rows coded "USD" (trimmed, upper-cased).
[[nodiscard]] std::optional<qint64> usDollarCurrencyId(std::span<const Currency> currencies);

// The canonical id of the account's currency, else of the US dollar, else of
// the default currency; none when all three are missing.
[[nodiscard]] std::optional<qint64> effectiveAccountCurrencyId(std::optional<qint64> accountCurrencyId,
                                                               std::optional<qint64> defaultCurrencyId,
                                                               std::optional<qint64> usDollarId,
                                                               const SameCurrencyIds& same);
// The canonical id of the security's currency; when it has none, the
// account's effective currency.
[[nodiscard]] std::optional<qint64> effectiveSecurityCurrencyId(std::optional<qint64> accountCurrencyId,
                                                                std::optional<qint64> defaultCurrencyId,
                                                                std::optional<qint64> usDollarId,
                                                                const SameCurrencyIds& same,
                                                                std::optional<qint64> securityCurrencyId);

// Both effective currencies are known and differ: a security without a
// currency of its own, or one whose row shares the account's code, never is.
[[nodiscard]] bool isCrossCurrency(std::optional<qint64> accountCurrencyId, std::optional<qint64> defaultCurrencyId,
                                   std::optional<qint64> usDollarId, const SameCurrencyIds& same,
                                   std::optional<qint64> securityCurrencyId);

// `amount` from one currency into another at the latest stored rate
// (findRateThroughBase), rounded half away from zero to `decimalPlaces`;
// none when only the fallback would serve: nothing is converted at 1.
[[nodiscard]] std::optional<Decimal> convertCashAtLatestRate(const Decimal& amount,
                                                             std::optional<qint64> baseCurrencyId, int decimalPlaces,
                                                             qint64 fromCurrencyId, std::span<const FxRate> rates,
                                                             qint64 toCurrencyId);

// The rates to convert with, from the rate rows as given: ids moved through
// `same` (rows of a currency to itself left out); for each pair of
// currencies with a row whose key is in `manualRateKeys`, only the latest
// such row, typed and in its stored direction; for every other pair the
// latest row of each direction. Of two rows of one day the first met stays.
// The downloaded rates come first, in the order their direction is first
// met, then the typed ones in the order their pair is first met.
[[nodiscard]] std::vector<FxRate> latestFxRates(std::span<const ExchangeRate> rates,
                                                const ManualRateKeys& manualRateKeys,
                                                const SameCurrencyIds& same = {});

// `rates` as they are when `same` is empty; else each rate moved onto
// canonical ids, rates of a currency to itself left out, and one rate per
// from -> to pair: a rate typed by hand beats a downloaded one, and of two
// alike the later-dated one wins (the first met on the same date). In the
// order each pair is first met.
[[nodiscard]] std::vector<FxRate> canonicalRates(std::span<const FxRate> rates, const SameCurrencyIds& same);

}  // namespace pv
