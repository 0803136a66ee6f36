// The latest rates over 300,000 exchange-rate rows of 30 currencies (two of
// them second rows of a code): latestFxRates and canonicalRates over the
// loaded rows beside a raw read of the same rows, and one typed save until
// latestFxRatesProvider shows it. The document is made once per run,
// outside the timings.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>

#include "app/state/app_state.h"
#include "app/state/currency_state.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/manual_rates.h"

namespace {

constexpr int kCurrencies = 30;
constexpr int kRows = 300'000;
constexpr qint64 kFirstDay = 946720800;  // 2000-01-01 at 10:00 UTC

struct Document {
  QTemporaryDir folder;
  QString path;
};

Document& document() {
  static Document made;
  static const bool filled = [] {
    made.path = QDir(made.folder.path()).filePath(QStringLiteral("rates.pvdb"));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(made.path, false, services);
    db->run<void>([](pv::Connection& c) {
        c.execute("BEGIN");
        const char* codes[kCurrencies] = {"USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD", "NZD", "SEK", "NOK",
                                          "DKK", "PLN", "CZK", "HUF", "MXN", "BRL", "ARS", "CLP", "COP", "ZAR",
                                          "INR", "CNY", "HKD", "SGD", "KRW", "TRY", "ILS", "THB", "eur", " usd"};
        pv::Statement currency = c.prepare("INSERT INTO currencies (id, code, name) VALUES (?1, ?2, ?2)");
        for (int i = 0; i < kCurrencies; ++i) {
          currency.bind(1, pv::SqlValue(qint64{i + 1}));
          currency.bind(2, pv::SqlValue(QString::fromLatin1(codes[i])));
          currency.run();
          currency.reset();
        }
        // Each other currency against the dollar, both directions in turn, one row a day.
        pv::Statement rate = c.prepare(
            "INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)");
        for (int i = 0; i < kRows; ++i) {
          const qint64 other = 2 + i % (kCurrencies - 1);
          const int step = i / (kCurrencies - 1);
          const bool fromBase = step % 2 == 0;
          rate.bind(1, pv::SqlValue(qint64{i + 1}));
          rate.bind(2, pv::SqlValue(fromBase ? qint64{1} : other));
          rate.bind(3, pv::SqlValue(fromBase ? other : qint64{1}));
          rate.bind(4, pv::SqlValue(kFirstDay + qint64{step} * 86400));
          rate.bind(5, pv::SqlValue(QStringLiteral("%1.%2").arg(1 + i % 7).arg(i % 9973)));
          rate.bind(6, pv::SqlValue(QStringLiteral("r%1").arg(i)));
          rate.run();
          rate.reset();
        }
        // A few typed keys, as a document carries them.
        c.execute("INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', "
                  "'[\"1:2:2000-01-01\",\"3:1:2000-01-02\",\"1:5:2000-01-03\"]')");
        c.execute("COMMIT");
      }).waitForFinished();
    db->close().waitForFinished();
    return true;
  }();
  (void)filled;
  return made;
}

struct Open : pv::bench::OpenedBenchDocument {
  explicit Open(const Document& d) : OpenedBenchDocument(d.path) {}
};

// The document in the graph with its latest rates watched and delivered.
pv::StateSubscription watchTheRates(pv::StateContainer& container, const Open& open, const Document& d) {
  container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
  pv::StateSubscription rates = container.listen(pv::latestFxRatesProvider, [](const auto*, const auto&) {});
  pv::bench::turnUntil([&] {
    return container.read(pv::exchangeRatesStreamProvider).hasData() &&
           container.read(pv::manualRateKeysProvider).hasData() &&
           container.read(pv::currenciesStreamProvider).hasData() && !container.read(pv::latestFxRatesProvider)->empty();
  });
  return rates;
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
  for (auto _ : state) {
    rows = open.db->run<std::size_t>([&open](pv::Connection& c) {
                     pv::Statement select =
                         c.prepare(R"(SELECT * FROM "exchange_rates" WHERE "deleted_at" IS NULL ORDER BY "id")");
                     std::vector<pv::ExchangeRate> records;
                     records.reserve(kRows + 16);
                     while (select.step()) records.push_back(open.db->exchangeRates().map(select.row()));
                     return records.size();
                   }).result();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_LatestFxRates(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  const pv::StateSubscription rates = watchTheRates(container, open, d);
  const std::vector<pv::ExchangeRate> rows = *container.read(pv::exchangeRatesStreamProvider).value();
  const pv::ManualRateKeys keys = container.read(pv::manualRateKeysProvider).value();
  const pv::SameCurrencyIds same = container.read(pv::sameCurrencyIdsProvider);
  std::size_t kept = 0;
  for (auto _ : state) {
    kept = pv::latestFxRates(rows, keys, state.range(0) != 0 ? same : pv::SameCurrencyIds{}).size();
    benchmark::DoNotOptimize(kept);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["kept"] = static_cast<double>(kept);
}

void BM_CanonicalRates(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  const pv::StateSubscription rates = watchTheRates(container, open, d);
  std::vector<pv::FxRate> all;
  const std::vector<pv::ExchangeRate> rows = *container.read(pv::exchangeRatesStreamProvider).value();
  for (const pv::ExchangeRate& row : rows) {
    all.push_back(pv::FxRate{row.fromCurrencyId, row.toCurrencyId, row.rate, row.date, row.id % 1000 == 0});
  }
  const pv::SameCurrencyIds same = container.read(pv::sameCurrencyIdsProvider);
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
BENCHMARK(BM_LatestFxRates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CanonicalRates)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TypedSaveUntilTheLatestRatesShowIt)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
