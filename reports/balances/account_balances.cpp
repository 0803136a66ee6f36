#include "reports/balances/account_balances.h"
#include "core/narrow_code.h"

#include <algorithm>
#include <unordered_map>

#include "database/access/register/register_rows.h"
#include "database/tables/accounts_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"

namespace pv {
namespace {

const SameCurrencyIds kNoSameCurrency{};

std::optional<qint64> canonicalOf(const SameCurrencyIds& same, std::optional<qint64> id) {
  if (!id) return std::nullopt;
  return sameCurrencyId(same, *id);
}

// The rate from `currency` (none: the base) to the base.
FxLookup rateToBase(std::span<const FxRate> rates, std::optional<qint64> currency, qint64 base) {
  return findRateDetailed(rates, currency.value_or(base), base);
}

void addOnce(std::vector<qint64>& ids, qint64 id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

std::optional<Decimal> AccountBalances::grandTotal() const {
  if (totalsByCurrency.empty()) return Decimal();
  if (totalsByCurrency.size() > 1) return std::nullopt;
  return totalsByCurrency.front().second;
}

const Decimal* NetWorthSummary::valueOf(qint64 accountId) const {
  for (const auto& [id, value] : valueByAccount) {
    if (id == accountId) return &value;
  }
  return nullptr;
}

std::optional<qint64> NetWorthSummary::fallbackCurrencyOf(qint64 accountId) const {
  for (const auto& [id, currency] : fallbackAccounts) {
    if (id == accountId) return currency;
  }
  return std::nullopt;
}

TransferLines::TransferLines(std::span<const LedgerSplit> splits) {
  for (const LedgerSplit& line : splits) {
    if (line.transferAccountId) byTransaction_[line.transactionId].push_back(&line);
  }
}

const std::vector<const LedgerSplit*>* TransferLines::of(qint64 transactionId) const {
  if (byTransaction_.empty()) return nullptr;
  const auto found = byTransaction_.find(transactionId);
  return found == byTransaction_.end() ? nullptr : &found->second;
}

AccountSlots accountSlotsOf(std::span<const Account> accounts) {
  AccountSlots places;
  places.reserve(accounts.size());
  for (const Account& account : accounts) places.emplace(account.id, places.size());
  return places;
}

void addAccountNets(const AccountSlots& places, RowsView<LedgerTransaction> transactions, const TransferLines& lines,
                    std::span<Decimal> nets) {
  const auto addLine = [&](const LedgerTransaction& line, qint64 accountId) {
    const auto slot = places.find(accountId);
    if (slot == places.end()) return;
    const LineAmounts amounts = lineAmountsOf(line, accountId);
    Decimal& net = nets[slot->second];
    net += amounts.deposit;
    net -= amounts.withdrawal;
  };
  for (const LedgerTransaction& row : transactions) {
    addLine(row, row.accountId);
    if (row.transferAccountId && *row.transferAccountId != row.accountId) addLine(row, *row.transferAccountId);
    const std::vector<const LedgerSplit*>* into = lines.of(row.id);
    if (into == nullptr) continue;
    for (const LedgerSplit* line : *into) {
      const qint64 accountId = *line->transferAccountId;
      if (row.accountId == accountId || !places.contains(accountId)) continue;
      // The line as the receiving account's register shows it: an incoming
      // transfer of its amount (incomingSplitTransfers).
      LedgerTransaction incoming;
      incoming.accountId = row.accountId;
      incoming.type = narrowCode(code(TransactionType::transfer));
      incoming.amount = line->amount;
      incoming.transferAccountId = accountId;
      incoming.transferAmount = line->amount;
      addLine(incoming, accountId);
    }
  }
}

AccountBalances accountBalances(std::span<const Account> accounts, RowsView<LedgerTransaction> transactions,
                                const std::map<qint64, Decimal>& holdingsByAccount,
                                std::span<const LedgerSplit> splits, const AccountBalanceInputs& inputs) {
  // One pass over the transactions adds every line to its account's net:
  // the own lines, both sides of the transfers and the split lines moving
  // money in (a sum, whatever the order).
  const AccountSlots places = accountSlotsOf(accounts);
  std::vector<Decimal> nets(accounts.size());
  addAccountNets(places, transactions, TransferLines(splits), nets);
  return accountBalancesOfNets(accounts, nets, holdingsByAccount, inputs);
}

AccountBalances accountBalancesOfNets(std::span<const Account> accounts, std::span<const Decimal> nets,
                                      const std::map<qint64, Decimal>& holdingsByAccount,
                                      const AccountBalanceInputs& inputs) {
  const SameCurrencyIds& same = inputs.sameCurrency != nullptr ? *inputs.sameCurrency : kNoSameCurrency;
  const std::optional<qint64> base = canonicalOf(same, inputs.baseCurrencyId);
  const std::optional<qint64> noCurrency = canonicalOf(same, inputs.noCurrencyId);
  const std::vector<FxRate> rates = canonicalRates(inputs.rates, same);

  // An account listed twice has the one net of its first place.
  const AccountSlots places = accountSlotsOf(accounts);
  AccountBalances out;
  out.baseCurrencyId = base;
  out.rows.reserve(accounts.size());
  for (const Account& account : accounts) {
    // The register's closing balance is the opening balance plus every
    // line's net, whatever their order, so no register is built here.
    Decimal balance = account.initialBalance;
    if (const std::size_t slot = places.at(account.id); slot < nets.size()) balance += nets[slot];
    AccountBalanceRow row;
    row.accountId = account.id;
    row.name = account.name;
    row.currencyId = account.currencyId ? canonicalOf(same, account.currencyId) : noCurrency;
    row.balance = std::move(balance);
    if (const auto holdings = holdingsByAccount.find(account.id); holdings != holdingsByAccount.end()) {
      row.investmentValue = holdings->second;
      row.balance += holdings->second;
    }
    const auto total = std::find_if(out.totalsByCurrency.begin(), out.totalsByCurrency.end(),
                                    [&](const CurrencyTotal& entry) { return entry.first == row.currencyId; });
    if (total == out.totalsByCurrency.end()) {
      out.totalsByCurrency.emplace_back(row.currencyId, row.balance);
    } else {
      total->second += row.balance;
    }
    out.rows.push_back(std::move(row));
  }

  if (base) {
    Decimal sum;
    for (const auto& [currency, total] : out.totalsByCurrency) {
      const FxLookup lookup = rateToBase(rates, currency, *base);
      if (lookup.source == FxRateSource::fallback && currency) addOnce(out.fallbackCurrencies, *currency);
      sum += total * lookup.rate;
    }
    out.baseTotal = std::move(sum);
  }
  return out;
}

NetWorthSummary netWorthSummary(const AccountBalances& balances, std::span<const FxRate> rates,
                                const SameCurrencyIds& sameCurrency) {
  const std::vector<FxRate> canonical = canonicalRates(rates, sameCurrency);
  const std::optional<qint64> base = balances.baseCurrencyId;
  const bool single = balances.totalsByCurrency.size() == 1;
  const std::optional<qint64> singleCurrency =
      single ? balances.totalsByCurrency.front().first : std::optional<qint64>();

  NetWorthSummary out;
  out.converted = balances.baseTotal && base &&
                  (balances.totalsByCurrency.size() > 1 || (singleCurrency && *singleCurrency != *base));
  out.fallbackCurrencies = balances.fallbackCurrencies;
  out.valueByAccount.reserve(balances.rows.size());
  for (const AccountBalanceRow& row : balances.rows) {
    Decimal value = row.balance;
    if (out.converted) {
      const std::optional<qint64> currency = canonicalOf(sameCurrency, row.currencyId);
      const FxLookup lookup = rateToBase(canonical, currency, *base);
      if (lookup.source == FxRateSource::fallback && currency) {
        const bool listed = out.fallbackCurrencyOf(row.accountId).has_value();
        if (!listed) out.fallbackAccounts.emplace_back(row.accountId, *currency);
      }
      value *= lookup.rate;
    }
    if (value.signum() > 0) {
      out.assets += value;
    } else {
      out.liabilities += value;
    }
    out.valueByAccount.emplace_back(row.accountId, std::move(value));
  }
  if (out.converted) {
    out.total = balances.baseTotal;
  } else if (balances.totalsByCurrency.size() <= 1) {
    out.total = balances.grandTotal();
  }
  out.currencyId = !out.converted && singleCurrency ? singleCurrency : base;
  return out;
}

}  // namespace pv
