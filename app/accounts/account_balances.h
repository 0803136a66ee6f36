// Each account's closing balance and the net worth of a set of accounts,
// converted to the base currency when they are kept in several. Pure; any
// thread. The balances come from the register's own rows (buildRegister),
// so they agree with it to the cent.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/decimal.h"
#include "core/exchange.h"

namespace pv {

struct Account;
struct Transaction;
struct TransactionSplit;

// Currency id to the canonical id of the currencies sharing its code.
using CanonicalCurrencyIds = std::map<qint64, qint64>;

struct AccountBalanceRow {
  qint64 accountId = 0;
  QString name{};
  std::optional<qint64> currencyId{};  // canonical: the account's, else the no-currency id
  Decimal balance{};                   // the closing register balance plus the holdings value
  std::optional<Decimal> holdingsValue{};
  friend bool operator==(const AccountBalanceRow&, const AccountBalanceRow&) = default;
};

struct AccountBalances {
  std::vector<AccountBalanceRow> rows{};  // in the order of the accounts
  std::map<qint64, Decimal> totalsByCurrency{};
  std::optional<Decimal> baseTotal{};  // none without a base currency
  std::optional<qint64> baseCurrencyId{};  // canonical
  std::set<qint64> fallbackCurrencyIds{};  // converted at rate 1 for want of a usable rate
};

struct AccountBalanceInputs {
  std::span<const FxRate> rates{};
  std::optional<qint64> baseCurrencyId{};
  std::optional<qint64> noCurrencyId{};
  const CanonicalCurrencyIds* sameCurrency = nullptr;  // none: every id is its own
};

// `transactions`: the live ones; `splits`: every split line (those of
// transactions not among `transactions` are passed over).
[[nodiscard]] AccountBalances accountBalances(std::span<const Account> accounts,
                                              std::span<const Transaction> transactions,
                                              const std::map<qint64, Decimal>& holdingsByAccount,
                                              std::span<const TransactionSplit> splits,
                                              const AccountBalanceInputs& inputs);

struct NetWorthSummary {
  bool converted = false;
  std::map<qint64, Decimal> valueByAccount{};
  std::map<qint64, qint64> fallbackAccounts{};  // account id to its currency id
  std::optional<Decimal> total{};  // none: several currencies and no base
  std::optional<qint64> currencyId{};
  Decimal assets{};
  Decimal liabilities{};
  std::set<qint64> fallbackCurrencyIds{};
};

[[nodiscard]] NetWorthSummary netWorthSummary(const AccountBalances& balances, std::span<const FxRate> rates,
                                              const CanonicalCurrencyIds& sameCurrency);

}  // namespace pv
