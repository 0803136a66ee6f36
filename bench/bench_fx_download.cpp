// Writing one download of 29 exchange rates (one transaction per rate) into
// a document of 300,000 rate rows, with latestFxRatesProvider watched (it
// reloads the rows after each commit) beside the same writes unwatched.
// The document is made once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "bench/rate_document.h"
#include "database/database.h"
#include "database/tables/exchange_rates_table.h"
#include "investments/state/currency_state.h"
#include "market/fx_update.h"

namespace {

using Document = pv::bench::RateDocument;

const Document& document() { return pv::bench::rateDocument(); }

struct Open : pv::bench::OpenedBenchDocument {
  explicit Open(const Document& d) : OpenedBenchDocument(d.path) {}
};

// Arg 1: latestFxRatesProvider watched; each round ends when it shows the
// round's last rate. Arg 0: the writes alone.
void BM_WriteOneDownloadOfRates(benchmark::State& state) {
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
  // Every currency but the dollar, by its code as stored.
  std::map<QString, qint64> idByCode;
  for (qint64 id = 2; id <= pv::bench::kRateCurrencies; ++id) {
    idByCode.emplace(QString::fromLatin1(pv::bench::kRateCodes[static_cast<std::size_t>(id - 1)]), id);
  }
  // Written last (the map's order); no typed key names its pair.
  const qint64 lastId = idByCode.rbegin()->second;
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
          if (r.date == day && r.toCurrencyId == lastId) return true;
        }
        return false;
      });
    }
  }
}

BENCHMARK(BM_WriteOneDownloadOfRates)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
