// The blob transfer service over an in-process transport that answers at
// once: upload and download of 1, 25 and 100 MiB (bytes_per_second), and
// rechunk fed 4 KiB pieces. The uploads run first and their transport
// keeps no object, so peak_rss_mib shows what the upload holds: the goal
// is one chunk in flight (a re-chunking buffer and one sealed chunk),
// whatever the file's size. A download holds the whole plaintext by design.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "bench/event_loop_main.h"
#include "cloud/blobs/blob_transfer.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"

namespace {

constexpr qsizetype kMiB = 1024 * 1024;
const QString kDocument = QStringLiteral("doc1");
const QString kUser = QStringLiteral("u1");

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

const pv::Sodium& sodium() {
  static const std::shared_ptr<const pv::Sodium> instance = pv::loadSodium();
  return *instance;
}

// Pieces of one pattern made as they are asked for, so the input itself
// holds no file.
class GeneratedPieces final : public pv::BytePieceSource {
 public:
  GeneratedPieces(qsizetype total, qsizetype piece) : left_(total), piece_(QByteArray(piece, 'p')) {}
  QFuture<std::optional<QByteArray>> next() override {
    if (left_ == 0) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    const qsizetype size = std::min(left_, piece_.size());
    left_ -= size;
    return QtFuture::makeReadyFuture(std::optional<QByteArray>(size == piece_.size() ? piece_ : piece_.left(size)));
  }

 private:
  qsizetype left_;
  QByteArray piece_;
};

// Answers every call at once; keeps the objects only when asked to.
class InProcessTransport final : public pv::BlobStorageTransport {
 public:
  explicit InProcessTransport(bool keep) : keep_(keep) {}
  QFuture<void> uploadChunk(const QString&, const QByteArray& object, std::uint64_t index, const QString&,
                            const QString&) override {
    if (keep_) objects_[index] = object;
    return QtFuture::makeReadyFuture();
  }
  QFuture<std::optional<QByteArray>> downloadChunk(const QString&, std::uint64_t index, const QString&,
                                                   const QString&) override {
    const auto found = objects_.find(index);
    if (found == objects_.end()) return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return QtFuture::makeReadyFuture(std::optional<QByteArray>(found->second));
  }
  QFuture<void> deleteChunks(const QString&, const QString&, const std::vector<std::uint64_t>&,
                             const QString&) override {
    return QtFuture::makeReadyFuture();
  }

 private:
  bool keep_;
  std::map<std::uint64_t, QByteArray> objects_;
};

void BM_UploadBlob(benchmark::State& state) {
  const qsizetype total = state.range(0) * kMiB;
  const pv::SecretBytes key = pv::SecretBytes::copyOf(QByteArray(32, 'k'));
  const pv::BlobTransferService service(sodium(), std::make_shared<InProcessTransport>(false),
                                        std::make_shared<pv::FakeClock>());
  for (auto _ : state) {
    const pv::BlobRef ref = pv::bench::waitFor(service.uploadBlob(
        QStringLiteral("blob"), {}, key, kDocument, kUser, std::make_unique<GeneratedPieces>(total, 64 * 1024), total,
        kUser));
    benchmark::DoNotOptimize(ref.contentLength);
  }
  state.SetBytesProcessed(state.iterations() * total);
  state.counters["peak_rss_mib"] = peakRssMib();
}
BENCHMARK(BM_UploadBlob)->Arg(1)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadBlob(benchmark::State& state) {
  const qsizetype total = state.range(0) * kMiB;
  const pv::SecretBytes key = pv::SecretBytes::copyOf(QByteArray(32, 'k'));
  const pv::BlobTransferService service(sodium(), std::make_shared<InProcessTransport>(true),
                                        std::make_shared<pv::FakeClock>());
  const pv::BlobRef ref = pv::bench::waitFor(service.uploadBlob(QStringLiteral("blob"), {}, key, kDocument, kUser,
                                                                std::make_unique<GeneratedPieces>(total, kMiB), total,
                                                                kUser));
  for (auto _ : state) {
    const pv::BlobDownloadResult result = pv::bench::waitFor(service.downloadBlob(key, kDocument, kUser, ref, kUser));
    if (!std::holds_alternative<pv::BlobDownloaded>(result)) state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(state.iterations() * total);
  state.counters["peak_rss_mib"] = peakRssMib();
}
BENCHMARK(BM_DownloadBlob)->Arg(1)->Arg(25)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RechunkFourKiBPieces(benchmark::State& state) {
  const qsizetype total = 64 * kMiB;
  for (auto _ : state) {
    std::unique_ptr<pv::BytePieceSource> chunks = pv::rechunk(std::make_unique<GeneratedPieces>(total, 4096));
    qsizetype seen = 0;
    for (;;) {
      const std::optional<QByteArray> chunk = pv::bench::waitFor(chunks->next());
      if (!chunk) break;
      seen += chunk->size();
    }
    if (seen != total) state.SkipWithError("bytes went missing");
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_RechunkFourKiBPieces)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
