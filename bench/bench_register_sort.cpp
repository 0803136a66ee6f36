// Sorting a register of 100,000 lines by payee and by check number, as a
// header click does: each distinct key made and ranked once, the lines'
// ranks, days and ids sorted side by side, and the lines handed on through
// the order without a copy. Within the register's 100 ms first-screen goal.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QString>

#include <memory>
#include <random>
#include <vector>

#include "database/values/register/register_sort.h"

namespace {

std::vector<pv::RegisterRow> registerLines(int count) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> payee(0, 2999);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> number(1, 99999);
  std::vector<pv::RegisterRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  pv::Decimal balance;
  for (int i = 0; i < count; ++i) {
    pv::RegisterRow row;
    row.id = i + 1;
    row.date = QDate(2000, 1, 1).addDays(i / 12);
    row.payee = QStringLiteral("Payee %1 of the Market").arg(payee(rng));
    row.category = QStringLiteral("Groceries");
    const int k = kind(rng);
    // Mostly check numbers, some empty, some other texts.
    row.number = k < 6 ? QString::number(number(rng)) : k < 8 ? QString() : QStringLiteral("ATM-%1").arg(i);
    row.withdrawal = pv::Decimal::fromUnscaled(number(rng), 2);
    balance = balance - row.withdrawal;
    row.balance = balance;
    rows.push_back(std::move(row));
  }
  return rows;
}

void sortBy(benchmark::State& state, const char* field) {
  const auto rows =
      std::make_shared<const std::vector<pv::RegisterRow>>(registerLines(static_cast<int>(state.range(0))));
  const pv::RegisterSort sort{QString::fromLatin1(field), true};
  for (auto _ : state) {
    pv::RegisterLines sorted = pv::sortRegisterRows(rows, sort);
    benchmark::DoNotOptimize(sorted);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The sorted indices alone.
void orderBy(benchmark::State& state, const char* field) {
  const std::vector<pv::RegisterRow> rows = registerLines(static_cast<int>(state.range(0)));
  const pv::RegisterSort sort{QString::fromLatin1(field), true};
  for (auto _ : state) {
    std::vector<std::size_t> order = pv::registerSortOrder(rows, sort);
    benchmark::DoNotOptimize(order);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OrderByPayee(benchmark::State& state) { orderBy(state, "payee"); }
void BM_OrderByNumber(benchmark::State& state) { orderBy(state, "num"); }
BENCHMARK(BM_OrderByPayee)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderByNumber)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_SortByPayee(benchmark::State& state) { sortBy(state, "payee"); }
void BM_SortByNumber(benchmark::State& state) { sortBy(state, "num"); }
BENCHMARK(BM_SortByPayee)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByNumber)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
