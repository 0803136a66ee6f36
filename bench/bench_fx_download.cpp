// Writing one download of 30 exchange rates (one transaction per rate) into
// a document of 300,000 rate rows, with latestFxRatesProvider watched (it
// reloads the rows after each commit) beside the same writes unwatched.
// The document is made once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/app_state.h"
#include "app/state/currency_state.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/tables/exchange_rates_table.h"
#include "market/fx_update.h"

namespace {

constexpr int kOthers = 30;
constexpr int kRows = 300'000;
constexpr qint64 kFirstDay = 946720800;  // 2000-01-01 at 10:00 UTC

struct Document {
  QTemporaryDir folder;
  QString path;
};

Document& document() {
  static Document made;
  static const bool filled = [] {
    made.path = QDir(made.folder.path()).filePath(QStringLiteral("download.pvdb"));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(made.path, false, services);
    db->run<void>([](pv::Connection& c) {
        c.execute("BEGIN");
        pv::Statement currency = c.prepare("INSERT INTO currencies (id, code, name) VALUES (?1, ?2, ?2)");
        for (int i = 0; i <= kOthers; ++i) {
          currency.bind(1, pv::SqlValue(qint64{i + 1}));
          currency.bind(2, pv::SqlValue(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'))));
          currency.run();
          currency.reset();
        }
        pv::Statement rate = c.prepare(
            "INSERT INTO exchange_rates (id, from_currency_id, to_currency_id, date, rate, uid, updated_at) "
            "VALUES (?1, 1, ?2, ?3, ?4, ?5, 1)");
        for (int i = 0; i < kRows; ++i) {
          rate.bind(1, pv::SqlValue(qint64{i + 1}));
          rate.bind(2, pv::SqlValue(qint64{2 + i % kOthers}));
          rate.bind(3, pv::SqlValue(kFirstDay + qint64{i / kOthers} * 86400));
          rate.bind(4, pv::SqlValue(QStringLiteral("%1.%2").arg(1 + i % 7).arg(i % 9973)));
          rate.bind(5, pv::SqlValue(QStringLiteral("r%1").arg(i)));
          rate.run();
          rate.reset();
        }
        c.execute("INSERT INTO settings (key, value) VALUES ('fx.manualRateKeys', '[\"1:2:2000-01-01\"]')");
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

// Arg 1: latestFxRatesProvider watched; each round ends when it shows the
// round's last rate. Arg 0: the writes alone.
void BM_WriteThirtyDownloadedRates(benchmark::State& state) {
  const bool watched = state.range(0) != 0;
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  std::optional<pv::StateSubscription> rates;
  if (watched) {
    container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
    rates = container.listen(pv::latestFxRatesProvider, [](const auto*, const auto&) {});
    pv::bench::turnUntil([&] { return !container.read(pv::latestFxRatesProvider)->empty(); });
  }
  std::map<QString, qint64> idByCode;
  for (int i = 1; i <= kOthers; ++i) idByCode.emplace(QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')), i + 1);
  // Later days in every run, so that each round's rates are the latest.
  static int round = 0;
  for (auto _ : state) {
    ++round;
    const QDate day = QDate(2030, 1, 1).addDays(round);
    std::vector<std::pair<QString, pv::Decimal>> downloaded;
    for (const auto& [code, id] : idByCode) downloaded.emplace_back(code, pv::Decimal::fromUnscaled(100000 + round + id, 5));
    const pv::DownloadedRatesWritten written =
        pv::bench::waitFor(pv::writeDownloadedRates(*open.db, 1, idByCode, day, std::move(downloaded)));
    benchmark::DoNotOptimize(written);
    if (watched) {
      pv::bench::turnUntil([&] {
        for (const pv::FxRate& r : *container.read(pv::latestFxRatesProvider)) {
          if (r.date == day && r.toCurrencyId == kOthers + 1) return true;
        }
        return false;
      });
    }
  }
}

BENCHMARK(BM_WriteThirtyDownloadedRates)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
