// Parsing and formatting amounts, and summing them.
#include <benchmark/benchmark.h>

#include <QString>
#include <random>
#include <vector>

#include "core/decimal.h"
#include "core/money.h"

namespace {

std::vector<QString> amountTexts(std::size_t count) {
  std::mt19937_64 rng(42);
  std::uniform_int_distribution<std::int64_t> cents(-10'000'000, 10'000'000);
  std::vector<QString> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t c = cents(rng);
    texts.push_back(pv::Decimal::fromUnscaled(c, 2).toFixed(2));
  }
  return texts;
}

void BM_ParseAndFormat(benchmark::State& state) {
  const auto texts = amountTexts(static_cast<std::size_t>(state.range(0)));
  const pv::NumberMarks marks;
  for (auto _ : state) {
    std::size_t total = 0;
    for (const QString& text : texts) {
      const auto value = pv::Decimal::parse(QStringView(text));
      total += static_cast<std::size_t>(pv::formatAmount(*value, 2, marks).size());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAndFormat)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Sum(benchmark::State& state) {
  const auto texts = amountTexts(static_cast<std::size_t>(state.range(0)));
  std::vector<pv::Decimal> values;
  values.reserve(texts.size());
  for (const QString& text : texts) values.push_back(*pv::Decimal::parse(QStringView(text)));
  for (auto _ : state) {
    pv::Decimal sum;
    for (const pv::Decimal& v : values) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Sum)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
