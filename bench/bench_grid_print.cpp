// Printing a large report: the PDF layout of a 5,000-row grid beside its
// HTML page. The print dialog lays the grid out again for every paper
// choice, so one layout should stay under 1 s.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "reports/grid/report_grid.h"
#include "ui/foundation/print/grid_print.h"

namespace {

pv::ReportGrid registerGrid(int rows) {
  pv::ReportGrid grid{.headers = {"Date", "Number", "Payee", "Category", "Memo", "Amount", "Balance"},
                      .numeric = {false, false, false, false, false, true, true}};
  grid.rows.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    grid.rows.push_back({QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                         QString::number(1000 + i), QStringLiteral("Payee %1 & Co").arg(i % 500),
                         QStringLiteral("Food:Groceries %1").arg(i % 40), QStringLiteral("memo for line %1").arg(i),
                         QStringLiteral("-%1.%2").arg(i % 900).arg(i % 100, 2, 10, QLatin1Char('0')),
                         QStringLiteral("%1,%2.50").arg(i / 1000).arg(i % 1000, 3, 10, QLatin1Char('0'))});
    if (i % 10 == 9) grid.subtotalRows.insert(i);
  }
  grid.totals = QStringList{"Total", "", "", "", "", "-1,234.00", ""};
  return grid;
}

void BM_BuildGridPdf(benchmark::State& state) {
  const pv::ReportGrid grid = registerGrid(static_cast<int>(state.range(0)));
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
  const pv::ReportGrid grid = registerGrid(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const QString html = pv::gridToHtml(grid, QStringLiteral("Register - Cash"));
    benchmark::DoNotOptimize(html.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GridToHtml)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
