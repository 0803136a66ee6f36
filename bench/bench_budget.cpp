// Budget figures and prorated budgets over a ledger of 500 categories with
// 24 months of month records each.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QString>
#include <random>
#include <vector>

#include "core/budget_engine.h"
#include "core/budget_figures.h"
#include "core/budget_period.h"
#include "core/decimal.h"
#include "core/period.h"

namespace {

constexpr int kCategories = 500;
constexpr int kMonths = 24;
const QDate kFirstMonth(2023, 1, 1);
const QDate kToday(2024, 6, 12);

struct Ledger {
  std::vector<pv::BudgetCategory> categories;
  std::vector<pv::BudgetMonthRecord> records;
  pv::ActualAmounts actuals;
};

// 50 top-level categories with three levels beneath them; a quarter without a
// limit of their own, the rest spread over every budget period.
Ledger makeLedger() {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::int64_t> cents(-90'000, -100);
  Ledger ledger;
  ledger.categories.reserve(kCategories);
  for (int i = 0; i < kCategories; ++i) {
    const int top = i / 10;
    const int child = i % 10;
    QString name = QStringLiteral("Top %1").arg(top);
    if (child > 0) name += QStringLiteral(":Child %1").arg((child + 1) / 2);
    if (child > 0 && child % 2 == 0) name += QStringLiteral(":Leaf %1").arg(child);
    const auto period = static_cast<pv::BudgetPeriod>(i % 10);
    const pv::Decimal limit = i % 4 == 0 ? pv::Decimal() : pv::Decimal::fromUnscaled(cents(rng), 2);
    ledger.categories.push_back({i + 1, name, limit, period});
    ledger.actuals.insert(i + 1, pv::Decimal::fromUnscaled(cents(rng), 2));
  }
  ledger.records.reserve(kCategories * kMonths);
  for (int i = 0; i < kCategories; ++i) {
    for (int m = 0; m < kMonths; ++m) {
      ledger.records.push_back(
          {i + 1, kFirstMonth.addMonths(m), pv::Decimal::fromUnscaled(cents(rng), 2)});
    }
  }
  return ledger;
}

const Ledger& ledger() {
  static const Ledger built = makeLedger();
  return built;
}

void BM_BudgetFigures(benchmark::State& state) {
  const Ledger& l = ledger();
  const pv::ActualFor actualFor = [&l](const pv::DateRange&) { return l.actuals; };
  std::size_t paths = 0;
  for (auto _ : state) {
    const pv::BudgetFigures figures = pv::budgetFigures(l.categories, actualFor, l.records, kToday);
    paths = figures.size();
    benchmark::DoNotOptimize(figures.inOrder().data());
  }
  state.counters["paths"] = static_cast<double>(paths);
}
BENCHMARK(BM_BudgetFigures)->Unit(benchmark::kMillisecond);

// The budget report over the whole two years.
void BM_CategoryBudgets24Months(benchmark::State& state) {
  const Ledger& l = ledger();
  const pv::DateRange range(kFirstMonth, kFirstMonth.addMonths(kMonths).addDays(-1));
  for (auto _ : state) {
    const auto budgets = pv::categoryBudgets(l.categories, range, l.records);
    benchmark::DoNotOptimize(budgets.data());
  }
}
BENCHMARK(BM_CategoryBudgets24Months)->Unit(benchmark::kMillisecond);

// A range that cuts months in two, so every share is a fraction.
void BM_CategoryBudgetsPartialMonths(benchmark::State& state) {
  const Ledger& l = ledger();
  const pv::DateRange range(QDate(2023, 3, 17), QDate(2024, 11, 9));
  for (auto _ : state) {
    const auto budgets = pv::categoryBudgets(l.categories, range, l.records);
    benchmark::DoNotOptimize(budgets.data());
  }
}
BENCHMARK(BM_CategoryBudgetsPartialMonths)->Unit(benchmark::kMillisecond);

void BM_RolledUpBudgets(benchmark::State& state) {
  const Ledger& l = ledger();
  const pv::DateRange range(kFirstMonth, kFirstMonth.addMonths(kMonths).addDays(-1));
  const auto budgets = pv::categoryBudgets(l.categories, range, l.records);
  for (auto _ : state) {
    const auto rolled = pv::rolledUpBudgets(budgets);
    benchmark::DoNotOptimize(rolled.data());
  }
}
BENCHMARK(BM_RolledUpBudgets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
