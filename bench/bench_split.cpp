// The split engine on the balances tab and in the expense editor: pairBalances
// over 1,000 expenses among 6 people with a few settle-ups (recomputed on
// every store change; goal under 100 ms), and one allocation of a 20-item
// bill with tax and tip (one keystroke of the editor's preview; goal under
// 5 ms). The expenses are built once; every amount is an exact decimal.
#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <random>
#include <vector>

#include "split/engine/balance_engine.h"
#include "split/engine/expense_allocator.h"

namespace {

using pv::AdjustmentAllocation;
using pv::AdjustmentKind;
using pv::Decimal;
using pv::SplitExpense;
using pv::SplitMethod;

const QStringList kPeople = {"me", "1b6f0c3e9a2d4f5b8c7e6d5a4b3c2d1e", "2c7a1d4e8b3f6a9c0d5e4f3a2b1c0d9e",
                             "4d8b2e5f9c4a7b0d1e6f5a4b3c2d1e0f", "7e9c3f6a0d5b8c1e2f7a6b5c4d3e2f1a",
                             "9fa0d4a7b1e6c9d2f3a8b7c6d5e4f3a2"};

Decimal cents(std::int64_t units) { return Decimal::fromUnscaled(units, 2); }

// Everyone who shares, with the payer's payment of the whole total.
SplitExpense expense(std::mt19937& random, int index) {
  std::uniform_int_distribution<std::int64_t> price(500, 30'000);
  std::uniform_int_distribution<int> pick(0, 5);
  SplitExpense e;
  e.uid = QString::number(index);
  e.currency = index % 10 == 0 ? QStringLiteral("EUR") : QStringLiteral("USD");
  e.participantIds = kPeople.mid(0, 2 + index % 5);
  const auto n = static_cast<int>(e.participantIds.size());
  const std::int64_t base = price(random);
  std::int64_t total = base;
  switch (index % 5) {
    case 0: e.method = SplitMethod::equal; break;
    case 1:
      e.method = SplitMethod::weights;
      for (int i = 0; i < n; ++i) e.weights.set(e.participantIds[i], Decimal(1 + pick(random)));
      break;
    case 2: {
      e.method = SplitMethod::percentage;
      for (int i = 0; i + 1 < n; ++i) e.percentages.set(e.participantIds[i], Decimal(10));
      e.percentages.set(e.participantIds.back(), Decimal(100 - 10 * (n - 1)));
      break;
    }
    case 3: {
      e.method = SplitMethod::exact;
      std::int64_t rest = base;
      for (int i = 0; i + 1 < n; ++i) {
        const std::int64_t share = base / (n + 1);
        e.exactShares.set(e.participantIds[i], cents(share));
        rest -= share;
      }
      e.exactShares.set(e.participantIds.back(), cents(rest));
      break;
    }
    default: {
      e.method = SplitMethod::items;
      const std::int64_t line = base / 3;
      e.items.push_back({QStringLiteral("i1"), cents(line), std::nullopt, {e.participantIds.front()}});
      e.items.push_back({QStringLiteral("i2"), cents(line), std::nullopt, {}});
      e.items.push_back({QStringLiteral("i3"), cents(base - 2 * line), std::nullopt, e.participantIds.mid(1)});
      break;
    }
  }
  if (index % 3 == 0) {
    const std::int64_t tax = base / 12;
    e.adjustments.push_back({AdjustmentKind::tax, cents(tax), AdjustmentAllocation::proportional, {}});
    total += tax;
  }
  if (index % 4 == 0) {
    e.adjustments.push_back({AdjustmentKind::tip, cents(300), AdjustmentAllocation::equal, {}});
    total += 300;
  }
  e.total = cents(total);
  const QString& payer = e.participantIds[pick(random) % n];
  if (index % 7 == 0) {
    e.payments = {{payer, cents(total / 2)}, {e.participantIds.front(), cents(total - total / 2)}};
  } else {
    e.payments = {{payer, e.total}};
  }
  return e;
}

void BM_PairBalances(benchmark::State& state) {
  std::mt19937 random(7);
  std::vector<SplitExpense> expenses;
  for (int i = 0; i < state.range(0); ++i) expenses.push_back(expense(random, i));
  std::vector<pv::Settlement> settlements;
  for (int i = 1; i < kPeople.size(); ++i) {
    settlements.push_back({QString::number(i), kPeople[i], kPeople[0], QStringLiteral("USD"), cents(2'500 * i),
                           std::nullopt, std::nullopt});
  }
  const pv::BalanceEngine engine;
  for (auto _ : state) benchmark::DoNotOptimize(engine.pairBalances(expenses, settlements));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PairBalances)->Arg(1'000)->Unit(benchmark::kMillisecond);

// A restaurant bill for six: twenty lines shared by one to three people, a
// proportional tax and a tip the payers absorb.
void BM_AllocateItemizedBill(benchmark::State& state) {
  SplitExpense bill;
  bill.uid = QStringLiteral("bill");
  bill.currency = QStringLiteral("USD");
  bill.method = SplitMethod::items;
  bill.participantIds = kPeople;
  std::int64_t base = 0;
  for (int i = 0; i < 20; ++i) {
    const std::int64_t price = 1'295 + 137 * i;
    base += price;
    QStringList assignees = {kPeople[i % 6]};
    if (i % 3 == 1) assignees.append(kPeople[(i + 2) % 6]);
    if (i % 5 == 2) assignees.append(kPeople[(i + 3) % 6]);
    bill.items.push_back({QString::number(i), cents(price), QStringLiteral("Dish"), assignees});
  }
  const std::int64_t tax = base * 8875 / 100'000;
  const std::int64_t tip = base / 5;
  bill.adjustments.push_back({AdjustmentKind::tax, cents(tax), AdjustmentAllocation::proportional, {}});
  bill.adjustments.push_back({AdjustmentKind::tip, cents(tip), AdjustmentAllocation::payerAbsorbs, {}});
  const std::int64_t total = base + tax + tip;
  bill.total = cents(total);
  bill.payments = {{kPeople[0], cents(total - total / 3)}, {kPeople[3], cents(total / 3)}};

  const pv::ExpenseAllocator allocator;
  for (auto _ : state) benchmark::DoNotOptimize(allocator.allocate(bill));
}
BENCHMARK(BM_AllocateItemizedBill)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
