// The accounts ledger as the screens watch it: the document's transactions,
// split lines, currencies and latest exchange rates turned into balances
// and a ledger, rebuilt whenever one of them changes. UI thread only.
#pragma once

#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "app/accounts/accounts_ledger.h"
#include "app/state/state_container.h"

namespace pv {

template <class T>
class FutureProvider;
template <class T>
class StreamProvider;
struct ExchangeRate;

// The live exchange-rate rows.
extern const StreamProvider<std::vector<ExchangeRate>> exchangeRatesStreamProvider;
// The newest rate of each ordered pair on canonical ids, a rate typed by
// hand beating downloaded ones (latestFxRates); empty while loading.
extern const ComputedProvider<std::shared_ptr<const std::vector<FxRate>>> latestFxRatesProvider;
// Currency id to the canonical id of its code; empty while loading.
extern const ComputedProvider<SameCurrencyIds> sameCurrencyIdsProvider;
// The lowest-id currency coded "USD": the currency of an account without one.
extern const ComputedProvider<std::optional<qint64>> usdCurrencyIdProvider;
// The document's base currency: the stored default when it names a row,
// else the lowest-id row; none without currencies.
extern const ComputedProvider<std::optional<qint64>> baseCurrencyIdProvider;
// Currency id to its money style in the current number marks.
extern const ComputedProvider<std::map<qint64, MoneyStyle>> currencyStylesProvider;
// Account id to the market value of its holdings: empty, as long as no
// document adds investment values to balances.
extern const ComputedProvider<std::map<qint64, Decimal>> accountHoldingsValueProvider;

// currencyValuesProvider made of the values above, for the reports.
[[nodiscard]] Override currencyValuesOverride();

// The ledger of `accounts` with balances worked out from the whole
// document (accountBalances) and the imported counts; `ref` rebuilds on any
// change of what it reads. Transactions and split lines still loading read
// as none.
[[nodiscard]] AccountsLedger watchAccountsLedger(Ref& ref, std::vector<Account> accounts);

// The ledger of `accounts` with balances the caller worked out.
[[nodiscard]] AccountsLedger accountsLedgerFrom(Ref& ref, std::vector<Account> accounts,
                                                const AccountBalances& balances, std::span<const FxRate> rates,
                                                std::map<qint64, qint64> importedCounts = {});

}  // namespace pv
