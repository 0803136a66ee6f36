#include "app/accounts/account_balances.h"

#include <unordered_map>

#include "database/access/register/register_rows.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

qint64 canonical(const CanonicalCurrencyIds* same, qint64 id) {
  if (same == nullptr) return id;
  const auto found = same->find(id);
  return found == same->end() ? id : found->second;
}

}  // namespace

AccountBalances accountBalances(std::span<const Account> accounts, std::span<const Transaction> transactions,
                                const std::map<qint64, Decimal>& holdingsByAccount,
                                std::span<const TransactionSplit> splits, const AccountBalanceInputs& inputs) {
  // One pass over each list: every account's own rows, both sides of its
  // transfers, and the split lines that transfer into it.
  std::unordered_map<qint64, std::vector<Transaction>> byAccount;
  std::unordered_map<qint64, const Transaction*> byId;
  byAccount.reserve(accounts.size());
  byId.reserve(transactions.size());
  for (const Transaction& row : transactions) {
    byId.emplace(row.id, &row);
    byAccount[row.accountId].push_back(row);
    if (row.transferAccountId && *row.transferAccountId != row.accountId) {
      byAccount[*row.transferAccountId].push_back(row);
    }
  }
  std::unordered_map<qint64, std::vector<TransactionSplit>> incomingSplits;
  std::map<qint64, Transaction> parents;
  for (const TransactionSplit& line : splits) {
    if (!line.transferAccountId) continue;
    const auto parent = byId.find(line.transactionId);
    if (parent == byId.end()) continue;
    incomingSplits[*line.transferAccountId].push_back(line);
    parents.emplace(parent->first, *parent->second);
  }

  AccountBalances out;
  out.rows.reserve(accounts.size());
  for (const Account& account : accounts) {
    std::vector<Transaction>& lines = byAccount[account.id];
    if (const auto into = incomingSplits.find(account.id); into != incomingSplits.end()) {
      std::vector<Transaction> incoming = incomingSplitTransfers(into->second, parents, account.id);
      lines.insert(lines.end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    }
    AccountBalanceRow row;
    row.accountId = account.id;
    row.name = account.name;
    const std::optional<qint64> stored = account.currencyId ? account.currencyId : inputs.noCurrencyId;
    if (stored) row.currencyId = canonical(inputs.sameCurrency, *stored);
    row.balance = buildRegister(account.initialBalance, lines, account.id).summary.balance;
    if (const auto holdings = holdingsByAccount.find(account.id); holdings != holdingsByAccount.end()) {
      row.holdingsValue = holdings->second;
      row.balance += holdings->second;
    }
    if (row.currencyId) out.totalsByCurrency[*row.currencyId] += row.balance;
    out.rows.push_back(std::move(row));
  }

  if (inputs.baseCurrencyId) {
    const qint64 base = canonical(inputs.sameCurrency, *inputs.baseCurrencyId);
    out.baseCurrencyId = base;
    Decimal total;
    for (const auto& [currencyId, sum] : out.totalsByCurrency) {
      const FxLookup lookup = findRateThroughBase(inputs.rates, currencyId, base, base);
      if (lookup.source == FxRateSource::fallback) out.fallbackCurrencyIds.insert(currencyId);
      total += sum * lookup.rate;
    }
    out.baseTotal = total;
  }
  return out;
}

NetWorthSummary netWorthSummary(const AccountBalances& balances, std::span<const FxRate> rates,
                                const CanonicalCurrencyIds& sameCurrency) {
  std::set<qint64> currencies;
  for (const AccountBalanceRow& row : balances.rows) {
    if (row.currencyId) currencies.insert(canonical(&sameCurrency, *row.currencyId));
  }
  const std::optional<qint64> base = balances.baseCurrencyId;
  NetWorthSummary out;
  out.converted = base && (currencies.size() >= 2 || (currencies.size() == 1 && *currencies.begin() != *base));
  out.fallbackCurrencyIds = balances.fallbackCurrencyIds;
  for (const AccountBalanceRow& row : balances.rows) {
    Decimal value = row.balance;
    if (out.converted && row.currencyId) {
      const qint64 from = canonical(&sameCurrency, *row.currencyId);
      const FxLookup lookup = findRateThroughBase(rates, from, *base, base);
      if (lookup.source == FxRateSource::fallback) out.fallbackAccounts[row.accountId] = from;
      value *= lookup.rate;
    }
    if (value.signum() > 0) {
      out.assets += value;
    } else {
      out.liabilities += value;
    }
    out.valueByAccount[row.accountId] = std::move(value);
  }
  if (out.converted) {
    out.total = balances.baseTotal;
    out.currencyId = base;
  } else if (currencies.size() == 1) {
    const auto one = balances.totalsByCurrency.find(*currencies.begin());
    out.total = one == balances.totalsByCurrency.end() ? Decimal() : one->second;
    out.currencyId = *currencies.begin();
  } else {
    if (currencies.empty()) out.total = Decimal();
    out.currencyId = base;
  }
  return out;
}

}  // namespace pv
