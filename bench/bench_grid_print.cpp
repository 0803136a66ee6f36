// Printing a large report: the PDF layout of a 5,000-row grid beside its
// HTML page. The print dialog lays the grid out again for every paper
// choice, so one layout should stay under 1 s.
#include <benchmark/benchmark.h>

#include "bench/register_like_grid.h"
#include "bench/widgets_main.h"
#include "reports/grid/report_grid.h"
#include "ui/foundation/print/grid_print.h"

namespace {

void BM_BuildGridPdf(benchmark::State& state) {
  const pv::ReportGrid grid = pv::bench::registerLikeGrid(static_cast<int>(state.range(0)));
  const pv::PrintFonts fonts = pv::loadPrintFonts();
  for (auto _ : state) {
    const QByteArray pdf = pv::buildGridPdf(grid, QStringLiteral("Register - Cash"), fonts, pv::a4Portrait(),
                                            QStringLiteral("2026-03-04 09:05"));
    benchmark::DoNotOptimize(pdf.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildGridPdf)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_GridToHtml(benchmark::State& state) {
  const pv::ReportGrid grid = pv::bench::registerLikeGrid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const QString html = pv::gridToHtml(grid, QStringLiteral("Register - Cash"));
    benchmark::DoNotOptimize(html.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridToHtml)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_WIDGETS();
