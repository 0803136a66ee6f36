// Sealing and opening sync records as the push and the pull do: 100,000
// typical rows (buckets 512 to 2048) in batches of 200, each batch on a pool
// thread with its own key copy; beside it the bare XChaCha20-Poly1305 over
// the same padded bytes in the same batches, and canonicalizeJson alone.
// Compare the items_per_second of BM_SealAndOpenRows with BM_RawAead.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "cloud/keys/codec/canonical_json.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/size_buckets.h"
#include "cloud/keys/codec/sync_record_batch.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/pool_task.h"

namespace {

constexpr int kRows = 100'000;
constexpr int kBatch = 200;
constexpr int kDistinctRows = 1000;

const QString kType = QStringLiteral("Transaction");

std::string hexUid(int seed) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string uid(32, '0');
  unsigned value = static_cast<unsigned>(seed) * 2654435761U;
  for (std::size_t i = 0; i < uid.size(); ++i) {
    uid[i] = kHex[(value >> ((i % 8) * 4)) & 0xF];
    if (i % 8 == 7) value = value * 1103515245U + 12345U;
  }
  return uid;
}

// A transaction row as the push reads it: columns in table order, a memo of
// varying length, and split lines on every fourth.
pv::OrderedJson typicalRow(int i) {
  pv::OrderedJson row = pv::OrderedJson::object();
  row["uid"] = hexUid(i);
  row["accountUid"] = hexUid(i % 17 + 100000);
  row["payeeUid"] = hexUid(i % 301 + 200000);
  row["categoryUid"] = hexUid(i % 53 + 300000);
  row["date"] = 1700000000000LL + static_cast<long long>(i) * 86400000LL;
  row["amount"] = std::to_string(-(i % 100000)) + ".25";
  row["cleared"] = i % 3 == 0;
  row["checkNumber"] = i % 5 == 0 ? pv::OrderedJson(std::to_string(1000 + i)) : pv::OrderedJson();
  row["memo"] = std::string(static_cast<std::size_t>(200 + (i * 37) % 1300), static_cast<char>('a' + i % 26));
  row["transferUid"] = nullptr;
  row["updatedAt"] = 1700000000000123LL + i;
  row["createdAt"] = 1690000000000000LL + i;
  if (i % 4 == 0) {
    pv::OrderedJson lines = pv::OrderedJson::array();
    for (int k = 0; k < 1 + i % 4; ++k)
      lines.push_back({{"a", std::to_string(k * 7) + ".50"}, {"k", hexUid(k + 400000)}, {"c", "split line"}});
    row["$children"] = {{"s", std::move(lines)}, {"t", pv::OrderedJson::array({hexUid(i % 9 + 500000)})}};
  }
  return row;
}

struct Fixture {
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  QByteArray key = QByteArray(32, '\x42');
  std::vector<pv::OrderedJson> rows;
  std::vector<QByteArray> padded;  // each row's payload in its bucket

  Fixture() {
    for (int i = 0; i < kDistinctRows; ++i) {
      rows.push_back(typicalRow(i));
      const std::string payload = pv::syncRecordPayload(kType, rows.back());
      const auto length = static_cast<qsizetype>(payload.size());
      const int minimum = rows.back().contains("$children") ? 2048 : 0;
      padded.push_back(pv::padToBucket(QByteArrayView(payload.data(), length), *pv::chooseBucket(length, minimum)));
    }
  }

  [[nodiscard]] std::shared_ptr<pv::SecretBytes> keyCopy() const {
    return std::make_shared<pv::SecretBytes>(pv::SecretBytes::copyOf(key));
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_SealAndOpenRows(benchmark::State& state) {
  const Fixture& f = fixture();
  qint64 sealedBytes = 0;
  for (auto _ : state) {
    for (int start = 0; start < kRows; start += kBatch) {
      state.PauseTiming();
      pv::SyncSealBatch batch{QStringLiteral("user-1"), QStringLiteral("doc-1"), 1, {}};
      batch.changes.reserve(kBatch);
      for (int i = start; i < start + kBatch; ++i) {
        const pv::OrderedJson& row = f.rows[static_cast<std::size_t>(i % kDistinctRows)];
        batch.changes.push_back({kType, QString::fromStdString(row["uid"].get<std::string>()), row, false,
                                 1700000000000U + static_cast<std::uint64_t>(i)});
      }
      state.ResumeTiming();
      const std::vector<pv::SyncPushRecord> pushed =
          pv::sealSyncRecordBatch(f.sodium, f.keyCopy(), std::move(batch)).takeResult();
      pv::SyncOpenBatch pull{QStringLiteral("user-1"), QStringLiteral("doc-1"), {}};
      pull.containers.reserve(pushed.size());
      for (const pv::SyncPushRecord& record : pushed) {
        const auto& container = std::get<pv::SyncRecordContainer>(record.outcome);
        sealedBytes += container.bucketLen;
        pull.containers.push_back(container);
      }
      const std::vector<pv::SyncPullRecord> pulled =
          pv::openSyncRecordBatch(f.sodium, {{1, f.keyCopy()}}, std::move(pull)).takeResult();
      if (!std::holds_alternative<pv::SyncRecordDecoded>(pulled.front().outcome)) state.SkipWithError("not opened");
      benchmark::DoNotOptimize(pulled.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["mean_bucket"] = static_cast<double>(sealedBytes) / static_cast<double>(state.iterations() * kRows);
}
BENCHMARK(BM_SealAndOpenRows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same padded bytes sealed with libsodium alone, a fresh nonce each, and
// opened again: in the same batches, and like the push and the pull, one
// pool task to seal a batch and another to open it.
void BM_RawAead(benchmark::State& state) {
  const Fixture& f = fixture();
  const QByteArray aad(80, '\x01');
  const auto* ad = reinterpret_cast<const unsigned char*>(aad.constData());
  constexpr std::size_t kNonce = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  struct Sealed {
    std::array<unsigned char, kNonce> nonce;
    QByteArray ct;
  };
  for (auto _ : state) {
    for (int start = 0; start < kRows; start += kBatch) {
      const auto sealKey = f.keyCopy();
      std::vector<Sealed> sealed = pv::runOnPool<std::vector<Sealed>>([&f, ad, sealKey, start] {
                                     std::vector<Sealed> out(kBatch);
                                     for (int i = 0; i < kBatch; ++i) {
                                       const QByteArray& plain =
                                           f.padded[static_cast<std::size_t>((start + i) % kDistinctRows)];
                                       Sealed& s = out[static_cast<std::size_t>(i)];
                                       randombytes_buf(s.nonce.data(), kNonce);
                                       s.ct.resize(plain.size() + 16);
                                       unsigned long long length = 0;
                                       crypto_aead_xchacha20poly1305_ietf_encrypt(
                                           reinterpret_cast<unsigned char*>(s.ct.data()), &length,
                                           reinterpret_cast<const unsigned char*>(plain.constData()),
                                           static_cast<unsigned long long>(plain.size()), ad, 80, nullptr,
                                           s.nonce.data(), sealKey->data());
                                     }
                                     sealKey->wipe();
                                     return out;
                                   }).takeResult();
      const auto openKey = f.keyCopy();
      const bool ok = pv::runOnPool<bool>([ad, openKey, sealed = std::move(sealed)] {
                        bool opened = true;
                        for (const Sealed& s : sealed) {
                          QByteArray plain(s.ct.size() - 16, Qt::Uninitialized);
                          unsigned long long length = 0;
                          opened = opened && crypto_aead_xchacha20poly1305_ietf_decrypt(
                                                 reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr,
                                                 reinterpret_cast<const unsigned char*>(s.ct.constData()),
                                                 static_cast<unsigned long long>(s.ct.size()), ad, 80,
                                                 s.nonce.data(), openKey->data()) == 0;
                        }
                        openKey->wipe();
                        return opened;
                      }).result();
      if (!ok) state.SkipWithError("not opened");
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawAead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CanonicalizeJson(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    pv::OrderedJson canonical = pv::canonicalizeJson(f.rows[i++ % f.rows.size()]);
    benchmark::DoNotOptimize(canonical);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanonicalizeJson);

// The canonical text that sealing writes, without the value in between.
void BM_CanonicalJsonText(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = pv::canonicalJsonText(f.rows[i++ % f.rows.size()]);
    benchmark::DoNotOptimize(text);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanonicalJsonText);

}  // namespace

BENCHMARK_MAIN();
