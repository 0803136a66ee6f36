// The money charts at their largest inputs (366 daily bars, 1,000 slices, 120
// monthly points) beside the same charts with 12 values: the geometry alone,
// and one offscreen paint of the whole widget. A paint is meant to stay under
// 16 ms, so that a chart fed from a large ledger never holds up the UI thread.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QVariantAnimation>

#include <cmath>
#include <vector>

#include "bench/widgets_main.h"
#include "ui/charts/chart_geometry.h"
#include "ui/charts/money_bar_chart.h"
#include "ui/charts/money_line_chart.h"
#include "ui/charts/money_pie_chart.h"
#include "ui/foundation/design/design_system.h"

namespace {

using namespace pv;

const FinanceColors& colours() { return financeColors(Brightness::light, false); }

std::vector<double> signedValues(int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(std::sin(i * 0.37) * 1500 + (i % 7) * 40 - 90);
  return values;
}

QStringList labels(int count) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QStringLiteral("%1").arg(i % 31 + 1, 2, 10, QLatin1Char('0'));
  return out;
}

std::vector<PieSlice> pieSlices(int count) {
  std::vector<PieSlice> slices;
  for (int i = 0; i < count; ++i)
    slices.push_back({QStringLiteral("Category %1").arg(i + 1), 1000.0 / (i + 1) + 3,
                      colours().chartSeries[static_cast<std::size_t>(i) % 8]});
  return slices;
}

// Lets the chart's change animation finish, so that the paints below draw
// the final figures and not a frame on the way.
void settle() { pv::bench::turnFor(3 * charts::kAnimationMs); }

void paintOnce(QWidget& widget, QImage& image, benchmark::State& state) {
  for (auto _ : state) {
    image.fill(Qt::transparent);
    widget.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

void BM_BarGeometry(benchmark::State& state) {
  const std::vector<double> values = signedValues(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(charts::barChartLayout(QSizeF(800, 240), values, 2));
}
BENCHMARK(BM_BarGeometry)->Arg(12)->Arg(366);

void BM_BarPaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MoneyBarChart chart;
  chart.setData({labels(count), signedValues(count), colours().positive, colours().negative,
                 QStringLiteral("Bar chart"), nullptr});
  chart.resize(800, 240);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  paintOnce(chart, image, state);
}
BENCHMARK(BM_BarPaint)->Arg(12)->Arg(366)->Unit(benchmark::kMillisecond);

void BM_PieGeometry(benchmark::State& state) {
  const std::vector<PieSlice> slices = pieSlices(static_cast<int>(state.range(0)));
  std::vector<double> values;
  for (const PieSlice& s : slices) values.push_back(s.value);
  for (auto _ : state) {
    benchmark::DoNotOptimize(charts::pieSections(values));
    const double total = charts::sliceTotal(values);
    for (int i = 0; i < charts::legendEntryCount(static_cast<qsizetype>(values.size())); ++i)
      benchmark::DoNotOptimize(charts::percentText(values[static_cast<std::size_t>(i)], total));
  }
}
BENCHMARK(BM_PieGeometry)->Arg(12)->Arg(1000);

// Handing the chart new slices: the ring's series and the legend are rebuilt.
void BM_PieUpdate(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MoneyPieChart chart;
  chart.resize(600, 120);
  const std::vector<PieSlice> a = pieSlices(count);
  std::vector<PieSlice> b = a;
  for (PieSlice& s : b) s.value *= 1.5;
  bool flip = false;
  for (auto _ : state) {
    chart.setData({flip ? a : b, QStringLiteral("No data"), QStringLiteral("Pie chart")});
    flip = !flip;
  }
}
BENCHMARK(BM_PieUpdate)->Arg(12)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PiePaint(benchmark::State& state) {
  MoneyPieChart chart;
  chart.setData({pieSlices(static_cast<int>(state.range(0))), QStringLiteral("No data"), QStringLiteral("Pie chart")});
  chart.resize(600, 120);
  chart.show();
  settle();
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  paintOnce(chart, image, state);
}
BENCHMARK(BM_PiePaint)->Arg(12)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_LineGeometry(benchmark::State& state) {
  const std::vector<double> values = signedValues(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(charts::lineChartLayout(QSizeF(800, 200), values));
}
BENCHMARK(BM_LineGeometry)->Arg(12)->Arg(120);

void BM_LinePaint(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MoneyLineChart chart;
  chart.setData({labels(count), signedValues(count), colours().chartSeries[0], QStringLiteral("Line chart"),
                 [](int) {}});
  chart.resize(800, 200);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  paintOnce(chart, image, state);
}
BENCHMARK(BM_LinePaint)->Arg(12)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_WIDGETS();
