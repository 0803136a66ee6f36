// The value of the shares held in investment accounts: each account's
// trades replayed into first-in-first-out lots, the shares still held
// valued at a price and converted into the account's currency. Exact
// decimals; pure functions, callable from any thread; nothing throws.
#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>

#include "core/decimal.h"
#include "core/exchange.h"
#include "investments/document_currencies.h"

namespace pv {

struct Account;
struct Investment;
struct InvestmentPrice;
struct InvestmentTransaction;

// Investment id to the price to value it at; an investment not in it has none.
using InvestmentPriceLookup = std::map<qint64, Decimal>;

// Per investment, the price of its latest record dated on or before
// `moment`; when every record is dated after it, the latest record's price
// all the same (a holding quoted only later is still valued). Of records on
// one day the first met counts. Days are compared as moments.
[[nodiscard]] InvestmentPriceLookup priceAsOf(std::span<const InvestmentPrice> prices, const QDateTime& moment);

// Account id to the value of its holdings in the account's currency, for the
// accounts holding a valued position. Trades of accounts or investments not
// given, and with `asOf` those dated after it, are left out; an unknown
// trade type counts as a buy. A holding of zero or fewer shares is passed
// over; one without a price is valued at its cost; one whose currency has no
// usable rate to the account's is valued at the cash paid for it.
// `cashPaid`: trade id to the cash paid for a buy, in the account's currency.
[[nodiscard]] std::map<qint64, Decimal> holdingsValueByAccount(
    std::span<const Account> accounts, std::optional<qint64> defaultCurrencyId,
    const std::map<qint64, Decimal>& cashPaid, std::span<const Investment> investments,
    std::optional<qint64> usDollarCurrencyId, const InvestmentPriceLookup& prices, std::span<const FxRate> rates,
    const SameCurrencyIds& sameCurrency, std::span<const InvestmentTransaction> trades,
    const std::optional<QDateTime>& asOf = std::nullopt);

}  // namespace pv
