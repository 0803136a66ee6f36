// Sealing and opening a 64 MiB blob chunk by chunk as the transfer service
// does (1 MiB chunks, stored as 00 01 and the ciphertext, read back through
// readStoredBlobChunk and decryptBlobChunk); beside it the bare
// XChaCha20-Poly1305 over the same chunks with the same associated data.
// Compare the bytes_per_second of BM_SealAndOpenBlob with BM_RawAead: the
// codec's goal is within 1.2x.
#include <benchmark/benchmark.h>
#include <sodium.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>

#include "cloud/keys/codec/blob_codec.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace {

constexpr std::uint64_t kBlobBytes = 64ull * 1024 * 1024;
const QString kBlob = QStringLiteral("blob-bench");

const pv::Sodium& sodium() {
  static const std::shared_ptr<const pv::Sodium> instance = pv::loadSodium();
  return *instance;
}

const QByteArray& content() {
  static const QByteArray bytes = [] {
    QByteArray out(static_cast<qsizetype>(kBlobBytes), Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) out[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return out;
  }();
  return bytes;
}

QByteArrayView chunkOf(std::uint64_t index) {
  return QByteArrayView(content()).sliced(static_cast<qsizetype>(index * pv::kBlobChunkPlaintextBytes),
                                          static_cast<qsizetype>(pv::kBlobChunkPlaintextBytes));
}

void BM_SealAndOpenBlob(benchmark::State& state) {
  const pv::SecretBytes bck = pv::mintBlobContentKey(sodium());
  const QByteArray baseNonce = pv::mintBlobBaseNonce(sodium());
  const std::uint64_t count = pv::blobChunkCount(kBlobBytes);
  for (auto _ : state) {
    std::uint64_t opened = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      const bool last = i == count - 1;
      QByteArray stored = pv::sealBlobChunk(sodium(), bck, kBlob, baseNonce, i, last, chunkOf(i));
      auto chunk = pv::readStoredBlobChunk(std::move(stored), baseNonce, i);
      const pv::BlobChunkDecodeResult result =
          pv::decryptBlobChunk(sodium(), bck, kBlob, std::get<pv::BlobChunk>(std::move(chunk)), i, last);
      opened += static_cast<std::uint64_t>(std::get<pv::BlobChunkDecoded>(result).plaintext.size());
    }
    if (opened != kBlobBytes) state.SkipWithError("blob did not round-trip");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBlobBytes));
}

void BM_RawAead(benchmark::State& state) {
  unsigned char key[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
  randombytes_buf(key, sizeof key);
  const QByteArray baseNonce = pv::mintBlobBaseNonce(sodium());
  const std::uint64_t count = pv::blobChunkCount(kBlobBytes);
  QByteArray sealed(static_cast<qsizetype>(pv::kBlobChunkPlaintextBytes + 16), Qt::Uninitialized);
  QByteArray opened(static_cast<qsizetype>(pv::kBlobChunkPlaintextBytes), Qt::Uninitialized);
  for (auto _ : state) {
    for (std::uint64_t i = 0; i < count; ++i) {
      const QByteArray nonce = pv::deriveChunkNonce(baseNonce, i);
      const QByteArray aad = pv::buildBlobChunkAad(kBlob, i, i == count - 1);
      const auto* n = reinterpret_cast<const unsigned char*>(nonce.constData());
      const auto* a = reinterpret_cast<const unsigned char*>(aad.constData());
      unsigned long long sealedLength = 0;
      crypto_aead_xchacha20poly1305_ietf_encrypt(reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength,
                                                 reinterpret_cast<const unsigned char*>(chunkOf(i).data()),
                                                 pv::kBlobChunkPlaintextBytes, a,
                                                 static_cast<unsigned long long>(aad.size()), nullptr, n, key);
      unsigned long long openedLength = 0;
      if (crypto_aead_xchacha20poly1305_ietf_decrypt(
              reinterpret_cast<unsigned char*>(opened.data()), &openedLength, nullptr,
              reinterpret_cast<const unsigned char*>(sealed.constData()), sealedLength, a,
              static_cast<unsigned long long>(aad.size()), n, key) != 0)
        state.SkipWithError("raw AEAD did not open");
    }
    benchmark::DoNotOptimize(opened.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBlobBytes));
}

}  // namespace

BENCHMARK(BM_SealAndOpenBlob)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
