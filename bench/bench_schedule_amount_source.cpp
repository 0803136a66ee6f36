// The formula context of one schedule (loadScheduleAmountSource: the
// portfolio's accounts and schedules, every transaction, every split line
// and the currencies, mapped into a fresh amount function source) in a
// generated document of 100,000 transactions, beside a raw SQL read of the
// same five lists on the same worker that only steps through their rows.
// The catch-up builds one per formula post: the goal is under 0.2 s.
//
// The document is generated once into $PV_BENCH_CACHE (default: a folder in
// the system's temporary folder) and reused.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/event_loop_main.h"
#include "database/access/formulas/amount_function_load.h"
#include "database/access/schedules/schedule_amounts.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"

namespace {

constexpr int kTransactions = 100'000;

// One opened copy of the generated document for the whole run.
struct Fixture {
  Fixture() : opened(pv::bench::cachedGeneratedDocument(kTransactions)) {
    const qint64 id = opened.db
                          ->run<qint64>([](pv::Connection& connection) {
                            pv::Statement first = connection.prepare(QStringView(
                                u"SELECT id FROM scheduled_transactions WHERE deleted_at IS NULL ORDER BY id LIMIT 1"));
                            return first.step() ? first.row().integer(0) : qint64{0};
                          })
                          .result();
    schedule = pv::bench::waitFor(pv::getScheduledTransaction(*opened.db, id));
  }
  pv::bench::OpenedBenchDocument opened;
  pv::ScheduledTransaction schedule;
};

Fixture& fixture() {
  static Fixture* made = [] {
    auto* f = new Fixture();
    pv::bench::beforeApplicationEnds([f] { delete f; });
    return f;
  }();
  return *made;
}

void BM_LoadScheduleAmountSource(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::shared_ptr<pv::ScheduleAmountSource> source =
        pv::bench::waitFor(pv::loadScheduleAmountSource(*f.opened.db, f.schedule));
    benchmark::DoNotOptimize(source.get());
  }
}
BENCHMARK(BM_LoadScheduleAmountSource)->Unit(benchmark::kMillisecond);

void BM_RawReadOfTheFiveLists(benchmark::State& state) {
  Fixture& f = fixture();
  const qint64 portfolioId = f.schedule.portfolioId;
  for (auto _ : state) {
    const qint64 cells = pv::bench::waitFor(f.opened.db->run<qint64>([portfolioId](pv::Connection& connection) {
      qint64 count = 0;
      const auto read = [&](const char16_t* sql, bool byPortfolio) {
        pv::Statement select = connection.prepare(QStringView(sql));
        if (byPortfolio) select.bind(1, portfolioId);
        while (select.step()) count += select.row().columnCount();
      };
      read(u"SELECT * FROM accounts WHERE portfolio_id = ? AND deleted_at IS NULL ORDER BY sort_order, name", true);
      read(u"SELECT * FROM transactions WHERE deleted_at IS NULL", false);
      read(u"SELECT * FROM transaction_splits", false);
      read(u"SELECT * FROM scheduled_transactions WHERE portfolio_id = ? AND deleted_at IS NULL ORDER BY next_date",
           true);
      read(u"SELECT * FROM currencies", false);
      return count;
    }));
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_RawReadOfTheFiveLists)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
