// The global search's scan of the ledger's transactions: lookups built once,
// every match counted, ten hits collected.
#include <benchmark/benchmark.h>

#include <random>

#include "ui/shell/search/search_model.h"

namespace {

struct Ledger {
  std::map<qint64, QString> categories;
  std::map<qint64, QString> payees;
  std::map<qint64, std::set<qint64>> splitCategories;
  std::set<qint64> scope{1, 2, 3};
  std::vector<pv::LedgerTransaction> rows;
};

// `count` transactions over six accounts, a quarter of them split.
Ledger ledger(int count) {
  Ledger built;
  for (qint64 id = 1; id <= 200; ++id) {
    built.categories[id] = QStringLiteral("Category %1").arg(id);
    built.payees[id] = QStringLiteral("Payee %1").arg(id);
  }
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<qint64> pick(1, 200);
  std::uniform_int_distribution<std::int64_t> cents(-500'000, 500'000);
  const QDate start(2015, 1, 1);
  for (int i = 0; i < count; ++i) {
    pv::LedgerTransaction row;
    row.id = i + 1;
    row.accountId = 1 + i % 6;
    row.date = start.addDays(i % 3650);
    row.type = 1;
    row.payeeId = pick(rng);
    row.categoryId = pick(rng);
    row.amount = pv::Decimal::fromUnscaled(cents(rng), 2);
    row.comment = i % 5 == 0 ? QStringLiteral("monthly groceries") : QString();
    if (i % 4 == 0) built.splitCategories[row.id] = {pick(rng), pick(rng)};
    built.rows.push_back(row);
  }
  return built;
}

void BM_SearchTransactions(benchmark::State& state) {
  const Ledger built = ledger(static_cast<int>(state.range(0)));
  const pv::LoftdeskDateFormat format;
  const std::vector<QString> queries{QStringLiteral("category 17"), QStringLiteral("2019-03"),
                                     QStringLiteral("12.50"), QStringLiteral("zzz")};
  int matched = 0;
  for (auto _ : state) {
    for (const QString& query : queries) {
      const pv::TransactionSearch found = pv::searchTransactions(built.categories, format, 10, {}, built.payees, query,
                                                                 built.scope, built.splitCategories, built.rows);
      matched += found.total;
    }
    benchmark::DoNotOptimize(matched);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * static_cast<std::int64_t>(queries.size()));
}
BENCHMARK(BM_SearchTransactions)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
