// The latest rates over 300,000 exchange-rate rows of 30 currencies (two of
// them second rows of a code): latestFxRates and canonicalRates over the
// loaded rows beside a raw read of the same rows, the read of the rows the
// latest rates are chosen from, and one typed save until
// latestFxRatesProvider shows it. The document is made once per run,
// outside the timings.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "bench/rate_document.h"
#include "database/access/money/latest_rate_rows.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/manual_rates.h"
#include "investments/state/currency_state.h"

namespace {

using pv::bench::kRateRows;
using Document = pv::bench::RateDocument;

const Document& document() { return pv::bench::rateDocument(); }

struct Open : pv::bench::OpenedBenchDocument {
  explicit Open(const Document& d) : OpenedBenchDocument(d.path) {}
};

// The document in the graph with its latest rates watched and delivered.
pv::StateSubscription watchTheRates(pv::StateContainer& container, const Open& open, const Document& d) {
  container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
  pv::StateSubscription rates = container.listen(pv::latestFxRatesProvider, [](const auto*, const auto&) {});
  pv::bench::turnUntil([&] { return !container.read(pv::latestFxRatesProvider)->empty(); });
  return rates;
}

// Every live rate row, mapped to its record, as the rows watch reads them.
std::vector<pv::ExchangeRate> allRateRecords(const Open& open) {
  return open.db
      ->run<std::vector<pv::ExchangeRate>>([&open](pv::Connection& c) {
        pv::Statement select =
            c.prepare(R"(SELECT * FROM "exchange_rates" WHERE "deleted_at" IS NULL ORDER BY "id")");
        std::vector<pv::ExchangeRate> records;
        records.reserve(kRateRows + 16);
        while (select.step()) records.push_back(open.db->exchangeRates().map(select.row()));
        return records;
      })
      .result();
}

pv::SameCurrencyIds sameCurrencyIdsOfTheDocument(const Open& open) {
  return pv::sameCurrencyIdsOf(open.db
                                   ->run<std::vector<pv::Currency>>([&open](pv::Connection& c) {
                                     pv::Statement select = c.prepare(R"(SELECT * FROM "currencies" ORDER BY "id")");
                                     std::vector<pv::Currency> rows;
                                     while (select.step()) rows.push_back(open.db->currencies().map(select.row()));
                                     return rows;
                                   })
                                   .result());
}

void BM_RawReadOfTheRateRows(benchmark::State& state) {
  Open open(document());
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = open.db->run<std::size_t>([](pv::Connection& c) {
                     pv::Statement select = c.prepare(
                         "SELECT id, from_currency_id, to_currency_id, date, rate FROM exchange_rates "
                         "WHERE deleted_at IS NULL ORDER BY id");
                     std::size_t n = 0;
                     qint64 sum = 0;
                     while (select.step()) {
                       const pv::ResultRow row = select.row();
                       sum += row.integer(1) + row.integer(2) + row.integer(3) + row.text(4).size();
                       ++n;
                     }
                     benchmark::DoNotOptimize(sum);
                     return n;
                   }).result();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The same rows read into rate records, as the rows watch reads them.
void BM_ReadOfTheRateRecords(benchmark::State& state) {
  Open open(document());
  std::size_t rows = 0;
  for (auto _ : state) rows = allRateRecords(open).size();
  state.counters["rows"] = static_cast<double>(rows);
}

// The rows the latest rates are chosen from, read as latestRateRowsProvider
// reads them after every change.
void BM_LatestRateRows(benchmark::State& state) {
  Open open(document());
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = open.db->run<std::size_t>([&open](pv::Connection& c) {
                     return pv::latestRateRows(*open.db, c).rows->size();
                   }).result();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_LatestFxRates(benchmark::State& state) {
  Open open(document());
  const std::vector<pv::ExchangeRate> rows = allRateRecords(open);
  const pv::ManualRateKeys keys = pv::loadManualRateKeysOrNone(*open.db).result();
  const pv::SameCurrencyIds same = sameCurrencyIdsOfTheDocument(open);
  std::size_t kept = 0;
  for (auto _ : state) {
    kept = pv::latestFxRates(rows, keys, state.range(0) != 0 ? same : pv::SameCurrencyIds{}).size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["kept"] = static_cast<double>(kept);
}

void BM_CanonicalRates(benchmark::State& state) {
  Open open(document());
  std::vector<pv::FxRate> all;
  const std::vector<pv::ExchangeRate> rows = allRateRecords(open);
  for (const pv::ExchangeRate& row : rows) {
    all.push_back(pv::FxRate{row.fromCurrencyId, row.toCurrencyId, row.rate, row.date, row.id % 1000 == 0});
  }
  const pv::SameCurrencyIds same = sameCurrencyIdsOfTheDocument(open);
  std::size_t kept = 0;
  for (auto _ : state) {
    kept = pv::canonicalRates(all, same).size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["rows"] = static_cast<double>(all.size());
  state.counters["kept"] = static_cast<double>(kept);
}

// One typed rate saved until latestFxRatesProvider holds it typed.
void BM_TypedSaveUntilTheLatestRatesShowIt(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  const pv::StateSubscription rates = watchTheRates(container, open, d);
  int round = 0;
  double saveMs = 0;
  for (auto _ : state) {
    ++round;
    const QDate day = QDate(2030, 1, 1).addDays(round);
    QElapsedTimer saving;
    saving.start();
    (void)pv::bench::waitFor(pv::saveManualRate(
        *open.db, pv::ManualRate{.baseCurrencyId = 1, .date = day, .fromCurrencyId = 1,
                                 .rate = pv::Decimal::fromUnscaled(100000 + round, 5), .toCurrencyId = 7}));
    saveMs += static_cast<double>(saving.nsecsElapsed()) / 1e6;
    pv::bench::turnUntil([&] {
      for (const pv::FxRate& r : *container.read(pv::latestFxRatesProvider)) {
        if (r.manual && r.date == day) return true;
      }
      return false;
    });
  }
  state.counters["save_ms"] = saveMs / round;
}

BENCHMARK(BM_RawReadOfTheRateRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOfTheRateRecords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LatestRateRows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LatestFxRates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CanonicalRates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypedSaveUntilTheLatestRatesShowIt)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
