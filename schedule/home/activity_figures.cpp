#include "schedule/home/activity_figures.h"

#include <algorithm>
#include <functional>

#include "core/period.h"
#include "core/run_together.h"
#include "database/tables/transaction_splits_table.h"
#include "investments/holdings_value.h"
#include "reports/balances/account_balances.h"
#include "reports/conversion/base_converter.h"
#include "schedule/home/chunk_sums.h"
#include "schedule/home/dashboard_snapshot.h"

namespace pv {
namespace {

bool newerFirst(const LedgerTransaction& a, const LedgerTransaction& b) {
  if (a.date != b.date) return a.date > b.date;
  return a.id > b.id;
}

// The sum of each account's value in the base currency.
Decimal inBase(const std::map<qint64, Decimal>& byAccount, BaseConverter& converter) {
  Decimal sum;
  for (const auto& [accountId, value] : byAccount) sum += converter.toBase(value, accountId);
  return sum;
}

// Today's total of the balances in the base currency; without a base, the
// one currency's total; none with two or more currencies and no base.
std::optional<Decimal> currentTotal(const AccountBalances& balances) {
  if (balances.baseCurrencyId.has_value()) return balances.baseTotal;
  return balances.grandTotal();
}

std::vector<CashflowPoint> netWorthTrend(const DashboardSnapshot& snapshot, const AccountBalances& balances,
                                         const std::vector<CashflowPoint>& flows, BaseConverter converter,
                                         QThreadPool* pool) {
  const std::optional<Decimal> total = currentTotal(balances);
  if (!total.has_value()) return {};
  std::map<qint64, Decimal> holdingsNow;
  for (const AccountBalanceRow& row : balances.rows) {
    if (row.investmentValue.has_value()) holdingsNow.insert_or_assign(row.accountId, *row.investmentValue);
  }
  const Decimal held = inBase(holdingsNow, converter);
  Decimal flowed;
  for (const CashflowPoint& point : flows) flowed += point.amount;

  // The same months run up from that opening balance: each point's cash at
  // the end of its month.
  std::vector<CashflowPoint> trend = flows;
  Decimal running = *total - held - flowed;
  for (CashflowPoint& point : trend) {
    running += point.amount;
    point.opening = running;
  }
  if (holdingsNow.empty() || trend.empty()) return trend;

  const InvestmentHistory& history = *snapshot.activity.investments;
  std::vector<QDate> monthEnds;
  for (std::size_t i = 0; i + 1 < trend.size(); ++i) monthEnds.push_back(trend[i].date.addMonths(1).addDays(-1));
  const std::vector<std::map<qint64, Decimal>> values = history.monthEnds->valuesAt(monthEnds, history, snapshot, pool);
  for (std::size_t i = 0; i < values.size(); ++i) trend[i].opening += inBase(values[i], converter);
  trend.back().opening += held;
  return trend;
}

using dashboard_sums::Scope;

// Newest first; ties of date and id keep the list's order, as the full
// sort does.
bool newerInList(const LedgerTransaction* a, const LedgerTransaction* b) {
  if (newerFirst(*a, *b)) return true;
  if (newerFirst(*b, *a)) return false;
  return a < b;
}

// The newest `count` of those in scope, in one pass that holds no more.
std::vector<LedgerTransaction> newestInScope(RowsView<LedgerTransaction> transactions, const Scope& scope,
                                             std::size_t count) {
  std::vector<const LedgerTransaction*> newest;
  if (count == 0) return {};
  newest.reserve(count + 1);
  for (const LedgerTransaction& transaction : transactions) {
    if (newest.size() == count && !newerInList(&transaction, newest.back())) continue;
    if (!scope.holds(transaction)) continue;
    newest.insert(std::upper_bound(newest.begin(), newest.end(), &transaction, newerInList), &transaction);
    if (newest.size() > count) newest.pop_back();
  }
  std::vector<LedgerTransaction> rows;
  rows.reserve(newest.size());
  for (const LedgerTransaction* transaction : newest) rows.push_back(*transaction);
  return rows;
}

bool sameRates(std::span<const FxRate> a, std::span<const FxRate> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const FxRate& x, const FxRate& y) {
    return x.fromCurrencyId == y.fromCurrencyId && x.toCurrencyId == y.toCurrencyId && x.rate == y.rate &&
           x.date == y.date && x.manual == y.manual;
  });
}

}  // namespace

bool MonthEndHoldings::sameInputs(const DashboardSnapshot& snapshot) const {
  if (snapshot.accounts.size() != accounts_.size()) return false;
  for (std::size_t i = 0; i < accounts_.size(); ++i) {
    if (snapshot.accounts[i].id != accounts_[i].first || snapshot.accounts[i].currencyId != accounts_[i].second) {
      return false;
    }
  }
  return snapshot.baseCurrencyId == baseCurrencyId_ && snapshot.noCurrencyId == noCurrencyId_ &&
         snapshot.sameCurrency == sameCurrency_ && sameRates(snapshot.rates, rates_);
}

void MonthEndHoldings::keepInputs(const DashboardSnapshot& snapshot) {
  accounts_.clear();
  for (const Account& account : snapshot.accounts) accounts_.emplace_back(account.id, account.currencyId);
  baseCurrencyId_ = snapshot.baseCurrencyId;
  noCurrencyId_ = snapshot.noCurrencyId;
  rates_ = snapshot.rates;
  sameCurrency_ = snapshot.sameCurrency;
}

std::vector<std::map<qint64, Decimal>> MonthEndHoldings::valuesAt(const std::vector<QDate>& days,
                                                                  const InvestmentHistory& history,
                                                                  const DashboardSnapshot& snapshot, QThreadPool* pool) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!sameInputs(snapshot)) {
    byDay_.clear();
    keepInputs(snapshot);
  }
  // The days not kept yet, each replayed on its own, side by side.
  std::vector<QDate> missing;
  for (const QDate& day : days) {
    if (!byDay_.contains(day) && std::find(missing.begin(), missing.end(), day) == missing.end()) {
      missing.push_back(day);
    }
  }
  std::vector<std::map<qint64, Decimal>> made(missing.size());
  std::vector<std::function<void()>> parts;
  parts.reserve(missing.size());
  for (std::size_t i = 0; i < missing.size(); ++i) {
    parts.emplace_back([&, i] {
      const QDateTime asOf = missing[i].startOfDay();
      made[i] = holdingsValueByAccount(snapshot.accounts, snapshot.baseCurrencyId, history.cashPaid,
                                       *history.investments, snapshot.noCurrencyId, priceAsOf(*history.prices, asOf),
                                       snapshot.rates, snapshot.sameCurrency, *history.trades, asOf);
    });
  }
  runTogether(parts, pool);
  for (std::size_t i = 0; i < missing.size(); ++i) byDay_.emplace(missing[i], std::move(made[i]));
  std::map<QDate, std::map<qint64, Decimal>> kept;
  std::vector<std::map<qint64, Decimal>> values;
  values.reserve(days.size());
  for (const QDate& day : days) {
    const auto found = byDay_.find(day);
    values.push_back(found->second);
    kept.insert(*found);
  }
  byDay_ = std::move(kept);  // only the days last asked for
  return values;
}

std::vector<LedgerTransaction> recentTransactions(std::span<const LedgerTransaction> transactions) {
  std::vector<LedgerTransaction> sorted(transactions.begin(), transactions.end());
  std::stable_sort(sorted.begin(), sorted.end(), newerFirst);
  return sorted;
}

std::vector<LedgerTransaction> recentInScope(RowsView<LedgerTransaction> transactions,
                                             std::span<const Account> accounts, std::size_t count) {
  return newestInScope(transactions, Scope(accounts), count);
}

void addNetWorthTrend(ActivityFigures& activity, const DashboardSnapshot& snapshot, const AccountBalances& balances,
                      BaseConverter converter, QThreadPool* pool) {
  activity.netWorthTrend =
      netWorthTrend(snapshot, balances, activity.lastTwelveMonths, std::move(converter), pool);
}

}  // namespace pv
