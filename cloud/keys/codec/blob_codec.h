// Encrypted blobs (attachment files in cloud object storage): each blob is
// cut into 1 MiB chunks sealed with XChaCha20-Poly1305 under its own random
// content key (BCK), with a nonce derived from the blob's base nonce and the
// chunk index and associated data binding the blob id, the index and
// whether the chunk is the last; the BCK is wrapped under the document key,
// bound to the user, document, blob and content length. A stored chunk is
// 00 01 and the ciphertext with its tag. Readers refuse unknown versions
// before decrypting and never throw for bad input. Pure functions; any
// thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <iosfwd>
#include <variant>

#include "core/crypto/secret_bytes.h"

class QDebug;

namespace pv {

class Sodium;

inline constexpr std::uint16_t kBlobChunkFormatVersion = 1;
inline constexpr std::int64_t kBlobKeyWrapVersion = 2;
// Plaintext bytes of every chunk but the last, which holds the remainder.
inline constexpr std::uint64_t kBlobChunkPlaintextBytes = 1048576;

// The content length divided by the chunk size, rounded up: 0 for an empty
// blob. Index count - 1 is the last chunk.
[[nodiscard]] constexpr std::uint64_t blobChunkCount(std::uint64_t contentLength) noexcept {
  return contentLength / kBlobChunkPlaintextBytes + (contentLength % kBlobChunkPlaintextBytes != 0 ? 1 : 0);
}

struct BlobChunk {
  int version = kBlobChunkFormatVersion;
  QByteArray nonce;       // derived from the base nonce and the index
  QByteArray ciphertext;  // plaintext length + 16
};

struct BlobChunkDecoded {
  QByteArray plaintext;
};
struct BlobChunkQuarantined {
  QString reason;
};
using BlobChunkDecodeResult = std::variant<BlobChunkDecoded, BlobChunkQuarantined>;

struct WrappedBlobContentKey {
  std::int64_t v = kBlobKeyWrapVersion;
  QString blobId;
  std::uint64_t contentLength = 0;
  QByteArray nonce;       // 24 bytes
  QByteArray ciphertext;  // 48 bytes
};

struct BlobContentKeyUnwrapped {
  SecretBytes key;  // 32 bytes
};
struct BlobContentKeyQuarantined {
  QString reason;
};
using UnwrapBlobContentKeyResult = std::variant<BlobContentKeyUnwrapped, BlobContentKeyQuarantined>;

[[nodiscard]] SecretBytes mintBlobContentKey(const Sodium& sodium);
[[nodiscard]] QByteArray mintBlobBaseNonce(const Sodium& sodium);

// The base nonce with offsets 16 to 23 replaced by u64 `chunkIndex`. Throws
// ArgumentValueError ("baseNonce.length") for a base nonce that is not 24
// bytes.
[[nodiscard]] QByteArray deriveChunkNonce(QByteArrayView baseNonce, std::uint64_t chunkIndex);
// u16 version, the blob id's text field, u64 index, u8 last flag.
[[nodiscard]] QByteArray buildBlobChunkAad(const QString& blobId, std::uint64_t chunkIndex, bool last,
                                           std::uint16_t chunkFormatVersion = kBlobChunkFormatVersion);
// u16 version, the label, kind "ledger", user uid, document uid, the empty
// text, the blob id and u64 content length.
[[nodiscard]] QByteArray buildBlobKeyWrapAad(const QString& blobId, std::uint64_t contentLength,
                                             const QString& documentUid, const QString& userUid,
                                             std::int64_t wrapFormatVersion = kBlobKeyWrapVersion);

// The stored object of one chunk. Throws ArgumentValueError ("bck.length",
// "baseNonce.length", "plaintext.length") for a key that is not 32 bytes, a
// base nonce that is not 24, and a chunk longer than the chunk size.
[[nodiscard]] QByteArray sealBlobChunk(const Sodium& sodium, const SecretBytes& bck, const QString& blobId,
                                       QByteArrayView baseNonce, std::uint64_t chunkIndex, bool last,
                                       QByteArrayView plaintext);
// A stored object as a chunk to decrypt; quarantined when it is shorter
// than its version or the base nonce is not 24 bytes. A stored object
// moved in becomes the ciphertext without a copy.
[[nodiscard]] std::variant<BlobChunk, BlobChunkQuarantined> readStoredBlobChunk(QByteArray stored,
                                                                                QByteArrayView baseNonce,
                                                                                std::uint64_t chunkIndex);
[[nodiscard]] BlobChunkDecodeResult decryptBlobChunk(const Sodium& sodium, const SecretBytes& bck,
                                                     const QString& blobId, const BlobChunk& chunk,
                                                     std::uint64_t chunkIndex, bool last);
// The same, opening the ciphertext in its own buffer: no copy of the chunk.
[[nodiscard]] BlobChunkDecodeResult decryptBlobChunk(const Sodium& sodium, const SecretBytes& bck,
                                                     const QString& blobId, BlobChunk&& chunk, std::uint64_t chunkIndex,
                                                     bool last);

// Throws ArgumentValueError ("bck.length", "documentKey.length") for keys
// that are not 32 bytes.
[[nodiscard]] WrappedBlobContentKey wrapBlobContentKey(const Sodium& sodium, const SecretBytes& bck,
                                                       const QString& blobId, std::uint64_t contentLength,
                                                       const SecretBytes& documentKey, const QString& documentUid,
                                                       const QString& userUid);
[[nodiscard]] UnwrapBlobContentKeyResult unwrapBlobContentKey(const Sodium& sodium, const SecretBytes& documentKey,
                                                              const QString& documentUid, const QString& userUid,
                                                              const WrappedBlobContentKey& wrapped);

void PrintTo(const BlobContentKeyUnwrapped& value, std::ostream* os);
QDebug operator<<(QDebug debug, const BlobContentKeyUnwrapped& value);

}  // namespace pv
