// Making uids in bulk: random uids, as an import creates them, and natural-key
// uids, as the rewrite of a document's prices computes them.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QString>

#include "core/natural_key_uid.h"
#include "core/uid.h"

namespace {

constexpr int kBatch = 100'000;

void BM_NewUid(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QString uid = pv::newUid();
      benchmark::DoNotOptimize(uid);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_NewUid)->Unit(benchmark::kMillisecond);

void BM_PriceUid(benchmark::State& state) {
  const QByteArray key = pv::mintDocumentUidKey();
  const QString investment = pv::newUid();
  const QDate first(2000, 1, 1);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QString uid = pv::priceUid(key, first.addDays(i), investment);
      benchmark::DoNotOptimize(uid);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PriceUid)->Unit(benchmark::kMillisecond);

void BM_DerivedUid(benchmark::State& state) {
  const QString schedule = pv::newUid();
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      QString uid = pv::derivedUid(QStringLiteral("sched"), {schedule, QString::number(i)});
      benchmark::DoNotOptimize(uid);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_DerivedUid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
