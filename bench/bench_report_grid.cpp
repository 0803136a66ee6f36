// The three grid writers on a large report, beside joining the same cells
// into one text: what the quoting, escaping and markup cost over the copy.
// Goal: each writer under 0.2 s for 100,000 rows.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include "reports/grid/report_grid.h"

namespace {

// Seven columns of register-like cells, a subtotal row every tenth row.
pv::ReportGrid registerGrid(int rows) {
  pv::ReportGrid grid{.headers = {"Date", "Number", "Payee", "Category", "Memo", "Amount", "Balance"},
                      .numeric = {false, false, false, false, false, true, true}};
  grid.rows.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    grid.rows.push_back({QStringLiteral("2026-%1-%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                         QString::number(1000 + i), QStringLiteral("Payee \"%1\" & Co").arg(i % 500),
                         QStringLiteral("Food:Groceries <%1>").arg(i % 40), QStringLiteral("memo %1").arg(i),
                         QStringLiteral("-%1.%2").arg(i % 900).arg(i % 100, 2, 10, QLatin1Char('0')),
                         QStringLiteral("%1,%2.50").arg(i / 1000).arg(i % 1000, 3, 10, QLatin1Char('0'))});
    if (i % 10 == 9) grid.subtotalRows.insert(i);
  }
  grid.totals = QStringList{"Total", "", "", "", "", "-1,234.00", ""};
  return grid;
}

template <class Write>
void run(benchmark::State& state, Write write) {
  const pv::ReportGrid grid = registerGrid(static_cast<int>(state.range(0)));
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
