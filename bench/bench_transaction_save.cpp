// Saving 10,000 transactions of two split lines each, one saveTransaction
// call per transaction awaited before the next, into a fresh document (plain
// and encrypted): the payee and the two line categories are named and
// resolved by name (30 payees, 12 categories, so most names are found and
// a few created), the lines are read from their typed texts and checked
// against the amount, and each save is its own few transactions on the
// worker. The fresh document is made outside the timings.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <variant>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "database/access/transactions/transaction_save.h"
#include "database/database.h"

namespace {

constexpr int kSaves = 10'000;

pv::TransactionSaveInput inputOf(int i) {
  const int cents = 1000 + (i * 7919) % 90'000;
  const int first = cents / 3;
  pv::TransactionSaveInput input{.accountId = 1 + i % 2,
                                 .date = QDate(2020, 1, 1).addDays(i % 1500),
                                 .type = pv::TransactionType::withdrawal,
                                 .amount = pv::Decimal::fromUnscaled(cents, 2),
                                 .comment = i % 3 == 0 ? QStringLiteral("Memo %1").arg(i) : QString()};
  input.payee = pv::NamedRef{QStringLiteral("Payee %1").arg(i % 30)};
  input.splits = pv::ReplaceSplits{{
      {.categoryName = QStringLiteral("Category %1").arg(i % 12),
       .amountText = pv::Decimal::fromUnscaled(first, 2).toString()},
      {.categoryName = QStringLiteral("Category %1").arg((i + 5) % 12),
       .amountText = pv::Decimal::fromUnscaled(cents - first, 2).toString(),
       .comment = QStringLiteral("second")},
  }};
  return input;
}

void BM_SaveSplitTransactionsOneCallEach(benchmark::State& state) {
  const bool encrypted = state.range(0) != 0;
  std::vector<pv::TransactionSaveInput> inputs;
  inputs.reserve(kSaves);
  for (int i = 0; i < kSaves; ++i) inputs.push_back(inputOf(i));
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<pv::bench::FreshTwoAccountDocument>(QStringLiteral("save.pvdb"), encrypted);
    state.ResumeTiming();
    for (const pv::TransactionSaveInput& input : inputs) {
      if (!std::holds_alternative<pv::TransactionSaved>(pv::saveTransaction(*document->db, input).result())) {
        throw std::runtime_error("a benchmark save was refused");
      }
    }
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kSaves);
  state.SetLabel(encrypted ? "encrypted" : "plain");
}

BENCHMARK(BM_SaveSplitTransactionsOneCallEach)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
