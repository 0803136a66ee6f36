// The three grid writers on a large report, beside joining the same cells
// into one text: what the quoting, escaping and markup cost over the copy.
// Goal: each writer under 0.2 s for 100,000 rows.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "bench/register_like_grid.h"
#include "reports/grid/report_grid.h"

namespace {

template <class Write>
void run(benchmark::State& state, Write write) {
  const pv::ReportGrid grid = pv::bench::registerLikeGrid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const QString text = write(grid);
    benchmark::DoNotOptimize(text.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_JoinCells(benchmark::State& state) {
  run(state, [](const pv::ReportGrid& grid) {
    QString out;
    for (const QStringList& row : grid.rows) out += row.join(QString());
    return out;
  });
}
void BM_GridToCsv(benchmark::State& state) { run(state, pv::gridToCsv); }
void BM_GridToTxt(benchmark::State& state) { run(state, pv::gridToTxt); }
void BM_GridToHtml(benchmark::State& state) {
  run(state, [](const pv::ReportGrid& grid) { return pv::gridToHtml(grid, QStringLiteral("Register")); });
}

BENCHMARK(BM_JoinCells)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridToCsv)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridToTxt)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridToHtml)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
