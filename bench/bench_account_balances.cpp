// Account balances and net worth over 100,000 generated transactions in 200
// accounts of three currencies (one transaction in ten a transfer, one in
// twenty with a split line into another account), and the holdings value of
// 20 investment accounts over 20,000 trades, at the latest prices and at
// a past month end. The accounts view and the reports recompute the
// balances on every change of the transactions.
#include <benchmark/benchmark.h>

#include <QDate>

#include <vector>

#include "core/enums.h"
#include "core/narrow_code.h"
#include "database/tables/accounts_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "investments/holdings_value.h"
#include "reports/balances/account_balances.h"

namespace {

constexpr int kAccounts = 200;
constexpr int kTransactions = 100'000;
constexpr int kInvestmentAccounts = 20;
constexpr int kInvestments = 50;
constexpr int kTrades = 20'000;
const QDate kFirstDay(2020, 1, 1);

struct Ledger {
  std::vector<pv::Account> accounts;
  std::vector<pv::LedgerTransaction> transactions;
  std::vector<pv::LedgerSplit> splits;
  std::vector<pv::FxRate> rates;
  pv::SameCurrencyIds same{{4, 1}};
  std::vector<pv::Investment> investments;
  std::vector<pv::InvestmentTransaction> trades;
  std::vector<pv::InvestmentPrice> prices;
};

const Ledger& ledger() {
  static const Ledger l = [] {
    Ledger out;
    for (int i = 0; i < kAccounts; ++i) {
      pv::Account a;
      a.id = i + 1;
      a.currencyId = 1 + i % 4;  // 4 is a second dollar row
      a.initialBalance = pv::Decimal(i * 10);
      out.accounts.push_back(a);
    }
    for (int i = 0; i < kTransactions; ++i) {
      pv::LedgerTransaction t;
      t.id = i + 1;
      t.accountId = 1 + (i * 7) % kAccounts;
      t.date = kFirstDay.addDays(i / 50);
      t.amount = pv::Decimal::fromUnscaled(100 + i % 900, 2);
      t.type = pv::narrowCode(pv::code(i % 2 == 0 ? pv::TransactionType::withdrawal : pv::TransactionType::deposit));
      if (i % 10 == 0) {
        t.type = pv::narrowCode(pv::code(pv::TransactionType::transfer));
        t.transferAccountId = 1 + (i * 13 + 5) % kAccounts;
        t.transferAmount = t.amount;
      }
      if (i % 20 == 1) {
        pv::LedgerSplit line;
        line.id = i + 1;
        line.transactionId = t.id;
        line.transferAccountId = 1 + (i * 3 + 1) % kAccounts;
        line.amount = pv::Decimal(5);
        out.splits.push_back(line);
      }
      out.transactions.push_back(std::move(t));
    }
    out.rates = {{2, 1, pv::Decimal::fromUnscaled(11, 1), kFirstDay}, {1, 3, pv::Decimal(150), kFirstDay}};
    for (int i = 0; i < kInvestments; ++i) {
      pv::Investment inv;
      inv.id = i + 1;
      inv.currencyId = 1 + i % 3;
      out.investments.push_back(inv);
      for (int month = 0; month < 48; ++month) {
        pv::InvestmentPrice p;
        p.investmentId = inv.id;
        p.date = kFirstDay.addMonths(month + 1).addDays(-1);
        p.price = pv::Decimal(10 + (month + i) % 30);
        out.prices.push_back(p);
      }
    }
    for (int i = 0; i < kTrades; ++i) {
      pv::InvestmentTransaction t;
      t.id = i + 1;
      t.accountId = 1 + i % kInvestmentAccounts;
      t.investmentId = 1 + (i * 7) % kInvestments;
      t.date = kFirstDay.addDays(i / 15);
      t.type = pv::code(i % 5 == 4 ? pv::InvestmentTransactionType::sell : pv::InvestmentTransactionType::buy);
      t.count = pv::Decimal(1 + i % 3);
      t.price = pv::Decimal(10 + i % 20);
      t.commission = pv::Decimal(1);
      out.trades.push_back(t);
    }
    return out;
  }();
  return l;
}

void BM_AccountBalancesAndNetWorth(benchmark::State& state) {
  const Ledger& l = ledger();
  for (auto _ : state) {
    const pv::AccountBalances balances = pv::accountBalances(
        l.accounts, l.transactions, {}, l.splits, {.baseCurrencyId = 1, .noCurrencyId = 1, .rates = l.rates,
                                                   .sameCurrency = &l.same});
    const pv::NetWorthSummary summary = pv::netWorthSummary(balances, l.rates, l.same);
    benchmark::DoNotOptimize(summary.total);
  }
  state.counters["accounts"] = kAccounts;
  state.counters["transactions"] = kTransactions;
}

void BM_HoldingsValueAtTheLatestPrices(benchmark::State& state) {
  const Ledger& l = ledger();
  pv::InvestmentPriceLookup latest;
  for (const pv::InvestmentPrice& p : l.prices) latest.insert_or_assign(p.investmentId, p.price);
  for (auto _ : state) {
    const std::map<qint64, pv::Decimal> values = pv::holdingsValueByAccount(
        l.accounts, 1, {}, l.investments, 1, latest, l.rates, l.same, l.trades);
    benchmark::DoNotOptimize(values.size());
  }
  state.counters["trades"] = kTrades;
}

void BM_HoldingsValueAtAPastMonthEnd(benchmark::State& state) {
  const Ledger& l = ledger();
  const QDateTime monthEnd = QDate(2021, 6, 30).startOfDay();
  for (auto _ : state) {
    const std::map<qint64, pv::Decimal> values = pv::holdingsValueByAccount(
        l.accounts, 1, {}, l.investments, 1, pv::priceAsOf(l.prices, monthEnd), l.rates, l.same, l.trades, monthEnd);
    benchmark::DoNotOptimize(values.size());
  }
  state.counters["trades"] = kTrades;
  state.counters["prices"] = static_cast<double>(l.prices.size());
}

}  // namespace

BENCHMARK(BM_AccountBalancesAndNetWorth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldingsValueAtTheLatestPrices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldingsValueAtAPastMonthEnd)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
