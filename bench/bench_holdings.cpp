// The portfolio's holdings on the UI thread: computeHoldings and
// convertPositions over 1,000 trades of 50 investments (and 10,000 of 200)
// beside fifoHolding alone over the same trades.
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "core/enums.h"
#include "core/exchange.h"
#include "core/investment_calc.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "investments/holdings_calc.h"
#include "investments/holdings_valuation.h"

namespace {

using pv::Decimal;

struct Portfolio {
  Portfolio(int tradeCount, int investmentCount) {
    for (int i = 1; i <= investmentCount; ++i) {
      pv::Investment investment;
      investment.id = i;
      investment.symbol = QStringLiteral("S%1").arg(i);
      investment.currencyId = i % 3 == 0 ? 2 : 1;  // a third priced in the second currency
      investments.push_back(investment);
      pv::InvestmentPrice price;
      price.investmentId = i;
      price.date = QDate(2025, 6, 1);
      price.price = Decimal(10 + i % 7);
      price.change = Decimal(1);
      prices.emplace(i, price);
    }
    for (int t = 1; t <= tradeCount; ++t) {
      pv::InvestmentTransaction trade;
      trade.id = t;
      trade.investmentId = 1 + (t % investmentCount);
      trade.accountId = 1 + (t % 4);
      trade.date = QDate(2020, 1, 1).addDays(t / investmentCount);
      const bool sale = t % 5 == 0;
      trade.type = pv::code(sale ? pv::InvestmentTransactionType::sell : pv::InvestmentTransactionType::buy);
      trade.count = sale ? Decimal(2) : Decimal(3);
      trade.price = *Decimal::parse(std::string_view("12.345"));
      trade.commission = Decimal(1);
      trades.push_back(trade);
      if (!sale) cash.emplace(t, *Decimal::parse(std::string_view("38.035")));
    }
    accountCurrencies = {{1, 1}, {2, 1}, {3, 2}, {4, 1}};
    rates = {{2, 1, *Decimal::parse(std::string_view("1.1")), QDate(2025, 6, 1)}};
    same = {{1, 1}, {2, 2}};
  }

  std::vector<pv::Investment> investments;
  std::vector<pv::InvestmentTransaction> trades;
  std::map<qint64, pv::InvestmentPrice> prices;
  std::map<qint64, std::optional<qint64>> accountCurrencies;
  std::map<qint64, Decimal> cash;
  std::vector<pv::FxRate> rates;
  pv::SameCurrencyIds same;
};

void BM_ComputeAndConvertHoldings(benchmark::State& state) {
  const Portfolio p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    const std::vector<pv::HoldingRow> rows =
        pv::computeHoldings(p.investments, p.trades, p.prices, p.accountCurrencies, p.cash);
    benchmark::DoNotOptimize(pv::convertPositions(rows, p.accountCurrencies, 1, p.rates, p.same));
  }
}
BENCHMARK(BM_ComputeAndConvertHoldings)->Args({1000, 50})->Args({10000, 200})->Unit(benchmark::kMillisecond);

void BM_FifoHoldingAlone(benchmark::State& state) {
  const Portfolio p(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::map<qint64, std::vector<pv::InvestmentEvent>> events;
  for (const pv::InvestmentTransaction& trade : p.trades) {
    events[trade.investmentId].push_back({trade.date, pv::fromCode<pv::InvestmentTransactionType>(
                                                          static_cast<int>(trade.type)),
                                          trade.count, trade.price, trade.commission, std::nullopt});
  }
  for (auto _ : state) {
    for (const auto& entry : events) benchmark::DoNotOptimize(pv::fifoHolding(entry.second));
  }
}
BENCHMARK(BM_FifoHoldingAlone)->Args({1000, 50})->Args({10000, 200})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
