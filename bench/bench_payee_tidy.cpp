// Planning a payee tidy over bank-style payee names, beside the normaliser
// alone over the same names: the tidy dialog's preview waits on the plan.
#include <benchmark/benchmark.h>

#include <QString>

#include <array>
#include <random>
#include <vector>

#include "ledger/payees/payee_tidy_plan.h"

namespace {

struct Ledger {
  std::vector<pv::TidyPayee> payees;
  std::vector<pv::TidyTransaction> transactions;
  std::vector<pv::TidyRule> rules;
};

// Statement-like names: processor prefixes, bank words, card masks, store
// numbers, references, dates and region codes around a few hundred merchants.
Ledger bankLedger(int payeeCount, int transactionCount) {
  static constexpr std::array merchants = {"STARBUCKS", "Whole Foods Market", "SHELL OIL", "Trader Joe's",
                                           "COMCAST", "Spotify USA", "Blue Bottle Coffee", "NETFLIX.COM",
                                           "Home Depot", "UBER TRIP", "Amazon Mktplace", "Corner Shop"};
  static constexpr std::array before = {"", "", "SQ *", "POS DEBIT ", "CHECKCARD ", "PAYPAL *", "ACH Debit: ",
                                        "Recurring VISA purchase "};
  static constexpr std::array regions = {"WA", "TX", "CA", "NY", "Seattle WA", "Austin TX"};
  std::mt19937 rng(7);
  auto pick = [&rng](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  Ledger ledger;
  ledger.payees.reserve(size_t(payeeCount));
  for (int i = 0; i < payeeCount; ++i) {
    QString name = QString::fromUtf8(before[size_t(pick(int(before.size())))]);
    if (pick(3) == 0) name += QStringLiteral("%1/%2 ").arg(1 + pick(12)).arg(1 + pick(28));
    name += QString::fromUtf8(merchants[size_t(pick(int(merchants.size())))]);
    name += QStringLiteral(" %1").arg(pick(300));  // a few hundred merchants, each name distinct in part
    switch (pick(5)) {
      case 0: name += QStringLiteral(" #%1").arg(1000 + pick(9000)); break;
      case 1: name += QStringLiteral(" XXXX%1").arg(1000 + pick(9000)); break;
      case 2: name += QStringLiteral(" Ref: %1").arg(100000 + pick(900000)); break;
      case 3: name += QStringLiteral(" Card ending in %1").arg(1000 + pick(9000)); break;
      default: break;
    }
    name += u' ' + QString::fromUtf8(regions[size_t(pick(int(regions.size())))]);
    ledger.payees.push_back({i + 1, name, 0});
  }
  ledger.transactions.reserve(size_t(transactionCount));
  for (int i = 0; i < transactionCount; ++i) {
    const int payee = pick(payeeCount);
    ++ledger.payees[size_t(payee)].useCount;
    ledger.transactions.push_back({i + 1, payee + 1, pick(4) == 0 ? QStringLiteral("lunch") : QString()});
  }
  for (const char* search : {"amazon", "amzn", "netflix", "uber"}) {
    ledger.rules.push_back({QString::fromUtf8(search), QString::fromUtf8(search).toUpper(), QStringLiteral("Bills")});
  }
  return ledger;
}

void BM_PlanPayeeTidy(benchmark::State& state) {
  const Ledger ledger = bankLedger(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    const pv::PayeeTidyPlan plan = pv::planPayeeTidy(ledger.payees, ledger.rules, ledger.transactions);
    benchmark::DoNotOptimize(plan.changes.size());
    state.counters["groups"] = double(plan.groups.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanPayeeTidy)->Args({20'000, 100'000})->Unit(benchmark::kMillisecond);

void BM_NormalizePayeeName(benchmark::State& state) {
  const Ledger ledger = bankLedger(int(state.range(0)), 0);
  for (auto _ : state) {
    qsizetype total = 0;
    for (const pv::TidyPayee& payee : ledger.payees) total += pv::normalizePayeeName(payee.name).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NormalizePayeeName)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
