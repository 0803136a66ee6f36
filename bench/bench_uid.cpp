// Making uids in bulk: random uids, as an import creates them, and natural-key
// uids, as the rewrite of a document's prices computes them; the latter
// against the bare HMAC over the same, already built messages.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QDate>
#include <QString>

#include <array>
#include <vector>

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

// The floor under BM_PriceUid: HMAC-SHA-512 of each price's message, built
// beforehand, without the hex text.
void BM_PriceUidHmacOnly(benchmark::State& state) {
  const QByteArray key = pv::mintDocumentUidKey();
  const QString investment = pv::newUid();
  const QDate first(2000, 1, 1);
  std::vector<QByteArray> messages;
  messages.reserve(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    messages.push_back(pv::buildNaturalKeyUidMessage(QStringLiteral("price"),
                                                     {investment, pv::naturalKeyDay(first.addDays(i))}));
  }
  std::array<unsigned char, crypto_auth_hmacsha512_BYTES> mac{};
  for (auto _ : state) {
    for (const QByteArray& message : messages) {
      crypto_auth_hmacsha512(mac.data(), reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(key.constData()));
      benchmark::DoNotOptimize(mac);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PriceUidHmacOnly)->Unit(benchmark::kMillisecond);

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
