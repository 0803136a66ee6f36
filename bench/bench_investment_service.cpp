// Trades through the investment service: 5,000 buys booked one call each
// (the cash entry and the trade row in one transaction per call) beside raw
// inserts of the same rows in one transaction, and investmentCashAmounts
// over 10,000 trades with their cash entries.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "database/access/money/investments.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "investments/investment_service.h"

namespace {

struct Fresh {
  Fresh() {
    db = pv::bench::openBenchDocument(QDir(folder.path()).filePath(QStringLiteral("trades.pvdb")), false, services);
    db->run<void>([](pv::Connection& c) {
        c.execute("INSERT INTO currencies (id, code, name) VALUES (1, 'USD', 'Dollar')");
        c.execute("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES (1, 'Main', 'p1', 1)");
        c.execute("INSERT INTO accounts (id, name, uid, currency_id, updated_at) VALUES (1, 'Broker', 'a1', 1, 1)");
        c.execute("INSERT INTO investments (id, symbol, uid, updated_at) VALUES (1, 'ACME', 'i1', 1)");
      }).waitForFinished();
  }
  ~Fresh() { db->close().waitForFinished(); }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::shared_ptr<pv::AppDatabase> db;
};

void BM_BookTradesOneCallEach(benchmark::State& state) {
  const int trades = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Fresh fresh;
    pv::InvestmentService service(*fresh.db);
    state.ResumeTiming();
    for (int i = 0; i < trades; ++i) {
      (void)service
          .addInvestmentTransaction(1, QDate(2020, 1, 1).addDays(i % 1500), 1, QStringLiteral("ACME"),
                                    pv::InvestmentTransactionType::buy,
                                    {.count = pv::Decimal(1 + i % 9), .price = pv::Decimal::fromUnscaled(1000 + i, 2),
                                     .commission = pv::Decimal(1)})
          .result();
    }
  }
  state.counters["trades"] = trades;
}

void BM_RawInsertsOfTheSameRows(benchmark::State& state) {
  const int trades = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Fresh fresh;
    state.ResumeTiming();
    fresh.db->run<void>([trades](pv::Connection& c) {
        c.execute("BEGIN");
        pv::Statement cash = c.prepare(
            "INSERT INTO transactions (account_id, date, type, state, amount, comment, uid, updated_at) "
            "VALUES (1, ?1, 2, 0, ?2, 'Buy', ?3, 1)");
        pv::Statement trade = c.prepare(
            "INSERT INTO investment_transactions (investment_id, account_id, date, type, count, price, commission, "
            "dividend, comment, linked_transaction_id, uid, updated_at) VALUES (1, 1, ?1, 1, ?2, ?3, '1', '0', '', "
            "last_insert_rowid(), ?4, 1)");
        for (int i = 0; i < trades; ++i) {
          const qint64 day = 1577872800 + qint64{i % 1500} * 86400;
          cash.bind(1, pv::SqlValue(day));
          cash.bind(2, pv::SqlValue(QString::number(i)));
          cash.bind(3, pv::SqlValue(QStringLiteral("c%1").arg(i)));
          cash.run();
          cash.reset();
          trade.bind(1, pv::SqlValue(day));
          trade.bind(2, pv::SqlValue(QString::number(1 + i % 9)));
          trade.bind(3, pv::SqlValue(QString::number(10 + i)));
          trade.bind(4, pv::SqlValue(QStringLiteral("t%1").arg(i)));
          trade.run();
          trade.reset();
        }
        c.execute("COMMIT");
      }).waitForFinished();
  }
  state.counters["trades"] = trades;
}

void BM_InvestmentCashAmounts(benchmark::State& state) {
  Fresh fresh;
  pv::InvestmentService service(*fresh.db);
  fresh.db->transaction<void>([&service](pv::TransactionContext& tx) {
      for (int i = 0; i < 10'000; ++i) {
        (void)service.addInvestmentTransaction(tx, 1, QDate(2020, 1, 1).addDays(i % 1500), 1, QStringLiteral("ACME"),
                                               pv::InvestmentTransactionType::buy,
                                               {.count = pv::Decimal(1), .price = pv::Decimal(10 + i)});
      }
    }).waitForFinished();
  std::size_t amounts = 0;
  for (auto _ : state) {
    amounts = pv::investmentCashAmounts(*fresh.db).result().size();
    benchmark::DoNotOptimize(amounts);
  }
  state.counters["trades"] = static_cast<double>(amounts);
}

BENCHMARK(BM_BookTradesOneCallEach)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawInsertsOfTheSameRows)->Arg(5000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InvestmentCashAmounts)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
