// Each account's current balance (holdings value included), the totals per
// currency and in the base currency, and the net-worth figures made from
// them. Exact decimals; pure functions, callable from any thread. The
// balances add up the register's own line amounts (lineAmountsOf), so they
// always agree with its closing balances.
#pragma once

#include <QString>
#include <QtGlobal>

#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/exchange.h"
#include "database/values/shared_rows.h"
#include "investments/document_currencies.h"

namespace pv {

struct Account;
struct LedgerTransaction;
struct LedgerSplit;

struct AccountBalanceRow {
  qint64 accountId = 0;
  QString name{};
  std::optional<qint64> currencyId{};  // canonical: the account's, else the no-currency default
  Decimal balance{};                   // in the account's currency, holdings value included
  std::optional<Decimal> investmentValue{};  // the holdings value added, when there was one
  friend bool operator==(const AccountBalanceRow&, const AccountBalanceRow&) = default;
};

// A currency (none: accounts without one and no default) and its sum.
using CurrencyTotal = std::pair<std::optional<qint64>, Decimal>;

struct AccountBalances {
  std::vector<AccountBalanceRow> rows{};         // one per account, in the given order
  std::vector<CurrencyTotal> totalsByCurrency{};  // in the order first met
  std::optional<Decimal> baseTotal{};             // none without a base currency
  std::optional<qint64> baseCurrencyId{};         // canonical
  std::vector<qint64> fallbackCurrencies{};       // converted at 1 for want of a rate, first met first

  // None with more than one currency, zero with none, else the one total.
  [[nodiscard]] std::optional<Decimal> grandTotal() const;
  [[nodiscard]] bool mixedCurrency() const { return totalsByCurrency.size() > 1; }
};

struct AccountBalanceInputs {
  std::optional<qint64> baseCurrencyId{};
  std::optional<qint64> noCurrencyId{};  // the currency of an account without one
  std::span<const FxRate> rates{};       // made canonical here
  const SameCurrencyIds* sameCurrency = nullptr;  // none: every id is its own
};

// `transactions`: all live ones, whatever the report period; `splits`:
// every split line (those whose transaction is not given are passed over);
// `holdingsByAccount`: the holdings value to add per account. Each
// account's lines are found through one index built per call.
[[nodiscard]] AccountBalances accountBalances(std::span<const Account> accounts,
                                              RowsView<LedgerTransaction> transactions,
                                              const std::map<qint64, Decimal>& holdingsByAccount,
                                              std::span<const LedgerSplit> splits,
                                              const AccountBalanceInputs& inputs = {});

// The balances in parts, for a caller that keeps the nets of parts of the
// list and adds them up: a balance is the opening balance plus the nets of
// every transaction's lines, whatever the order.

// The split lines that move money into another account, by their
// transaction. Holds pointers into the lines: valid while they live.
class TransferLines {
 public:
  TransferLines() = default;
  explicit TransferLines(std::span<const LedgerSplit> splits);

  // Null for a transaction without such lines.
  [[nodiscard]] const std::vector<const LedgerSplit*>* of(qint64 transactionId) const;

 private:
  std::unordered_map<qint64, std::vector<const LedgerSplit*>> byTransaction_;
};

// Each account's position in `accounts`.
using AccountSlots = std::unordered_map<qint64, std::size_t>;
[[nodiscard]] AccountSlots accountSlotsOf(std::span<const Account> accounts);

// Adds what `transactions` move in and out of each account of `places` to
// its net in `nets` (one per slot): their own lines, both sides of the
// transfers and the split lines transferring into another account.
void addAccountNets(const AccountSlots& places, RowsView<LedgerTransaction> transactions, const TransferLines& lines,
                    std::span<Decimal> nets);

// The balances of `accounts` from their nets (one per account, in order).
[[nodiscard]] AccountBalances accountBalancesOfNets(std::span<const Account> accounts, std::span<const Decimal> nets,
                                                    const std::map<qint64, Decimal>& holdingsByAccount,
                                                    const AccountBalanceInputs& inputs = {});

struct NetWorthSummary {
  std::optional<Decimal> total{};  // none: several currencies and no base
  bool converted = false;          // the values are in the base, some converted into it
  std::optional<qint64> currencyId{};  // the currency of the figures
  Decimal assets{};                    // the values above zero
  Decimal liabilities{};               // the values at or below zero: never positive
  std::vector<std::pair<qint64, Decimal>> valueByAccount{};  // in row order
  std::vector<std::pair<qint64, qint64>> fallbackAccounts{};  // account id, its rateless currency; first met first
  std::vector<qint64> fallbackCurrencies{};                   // those of the balances

  // Nothing for an account not among the rows.
  [[nodiscard]] const Decimal* valueOf(qint64 accountId) const;
  [[nodiscard]] std::optional<qint64> fallbackCurrencyOf(qint64 accountId) const;
};

[[nodiscard]] NetWorthSummary netWorthSummary(const AccountBalances& balances, std::span<const FxRate> rates,
                                              const SameCurrencyIds& sameCurrency);

}  // namespace pv
