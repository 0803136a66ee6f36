// The partition blob sweep's work on the application's thread: opening and
// scanning 10,000 capture records with long notes (1 to 3 KB, each holding
// two blob ids among its words), a page of 200 at a time as the sweep takes
// them. BM_ScanPage is what one page holds the thread for; BM_Scan10000 the
// whole partition, pages one after the other.
#include <benchmark/benchmark.h>

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <vector>

#include "cloud/blobs/partition_blob_sweeper.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/sync_record.h"
#include "cloud/sync/record_documents.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace {

constexpr int kRecords = 10'000;
constexpr int kPage = 200;

const QString kUser = QStringLiteral("u1");
const QString kDocument = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kPartition = QStringLiteral("fedcba9876543210fedcba9876543210");

QString blobIdOf(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

struct Fixture {
  std::shared_ptr<const pv::Sodium> sodium = pv::loadSodium();
  std::map<std::int64_t, std::shared_ptr<const pv::SecretBytes>> keys;
  std::vector<pv::PartitionRecord> records;

  Fixture() {
    keys[1] = std::make_shared<const pv::SecretBytes>(pv::SecretBytes::copyOf(QByteArray(32, '\x33')));
    for (int i = 0; i < kRecords; ++i) {
      const QString uid = blobIdOf(1'000'000 + i);
      std::string note(static_cast<std::size_t>(1000 + (i * 53) % 2000), 'w');
      for (std::size_t at = 7; at < note.size(); at += 9) note[at] = ' ';
      note.replace(100, 32, blobIdOf(i).toStdString());
      note.replace(note.size() - 40, 32, blobIdOf(kRecords + i).toStdString());
      const pv::OrderedJson row{{"uid", uid.toStdString()},
                                {"blob_id", blobIdOf(i).toStdString()},
                                {"blob_content_length", 123456},
                                {"blob_content_type", "image/jpeg"},
                                {"merchant", "Corner Grocery"},
                                {"amount", "12.40"},
                                {"note", note},
                                {"capturedAt", 1709251200000LL + i}};
      const pv::SyncRecordMeta meta{uid, 1, 1709251200000ULL + static_cast<unsigned>(i), false};
      const QByteArray aad = pv::buildSharedPartitionRecordAad(3, kUser, kDocument, kPartition, meta);
      records.push_back(pv::PartitionRecord{
          pv::encodeRecordWithAad(*sodium, *keys[1], aad, meta, QStringLiteral("receipt"), row), std::nullopt});
    }
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_ScanPage(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t from = 0;
  for (auto _ : state) {
    pv::CaptureRecordScan scan;
    pv::scanCaptureRecords(*f.sodium, f.records, from, from + kPage, f.keys, kUser, kDocument, kPartition, scan);
    if (scan.skip || scan.records != kPage) state.SkipWithError("not scanned");
    benchmark::DoNotOptimize(scan);
    from = (from + kPage) % kRecords;
  }
  state.SetItemsProcessed(state.iterations() * kPage);
}
BENCHMARK(BM_ScanPage)->Unit(benchmark::kMillisecond);

void BM_Scan10000(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    pv::CaptureRecordScan scan;
    for (std::size_t from = 0; from < f.records.size(); from += kPage) {
      pv::scanCaptureRecords(*f.sodium, f.records, from, from + kPage, f.keys, kUser, kDocument, kPartition, scan);
    }
    if (scan.skip || scan.referenced.size() != kRecords) state.SkipWithError("not scanned");
    benchmark::DoNotOptimize(scan);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_Scan10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
