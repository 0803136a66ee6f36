#include "cloud/keys/codec/blob_codec.h"

#include <QDebug>

#include <cstring>
#include <ostream>
#include <string>

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/internal/sealed_fields.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"

namespace pv {
namespace {

std::span<const unsigned char> bytesOf(QByteArrayView bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())};
}

QString aeadFailed(const std::exception& e) {
  return QStringLiteral("AEAD verification failed: ") + QString::fromUtf8(e.what());
}

}  // namespace

SecretBytes mintBlobContentKey(const Sodium& sodium) {
  SecretBytes key(Sodium::kKeyBytes);
  sodium.randomBytes(key.span());
  return key;
}

QByteArray mintBlobBaseNonce(const Sodium& sodium) {
  QByteArray nonce(static_cast<qsizetype>(Sodium::kNonceBytes), '\0');
  sodium.randomBytes({reinterpret_cast<unsigned char*>(nonce.data()), Sodium::kNonceBytes});
  return nonce;
}

QByteArray deriveChunkNonce(QByteArrayView baseNonce, std::uint64_t chunkIndex) {
  if (static_cast<std::size_t>(baseNonce.size()) != Sodium::kNonceBytes)
    throw ArgumentValueError("baseNonce.length", "must be 24 bytes", std::to_string(baseNonce.size()));
  QByteArray nonce = baseNonce.toByteArray();
  for (int i = 0; i < 8; ++i) nonce[23 - i] = static_cast<char>((chunkIndex >> (8 * i)) & 0xFF);
  return nonce;
}

QByteArray buildBlobChunkAad(const QString& blobId, std::uint64_t chunkIndex, bool last,
                             std::uint16_t chunkFormatVersion) {
  ByteWriter aad(32 + blobId.size() * 3);
  aad.u16(chunkFormatVersion).text(blobId).u64(chunkIndex).u8(last ? 1 : 0);
  return aad.take();
}

QByteArray buildBlobKeyWrapAad(const QString& blobId, std::uint64_t contentLength, const QString& documentUid,
                               const QString& userUid, std::int64_t wrapFormatVersion) {
  ByteWriter aad(128);
  aad.u16(static_cast<std::uint16_t>(wrapFormatVersion))
      .text(u"pennyvane/blob-key-wrap/v2")
      .text(u"ledger")
      .text(userUid)
      .text(documentUid)
      .text(u"")
      .text(blobId)
      .u64(contentLength);
  return aad.take();
}

QByteArray sealBlobChunk(const Sodium& sodium, const SecretBytes& bck, const QString& blobId, QByteArrayView baseNonce,
                         std::uint64_t chunkIndex, bool last, QByteArrayView plaintext) {
  sealed_fields::requireKeySize("bck.length", bck.size());
  if (static_cast<std::uint64_t>(plaintext.size()) > kBlobChunkPlaintextBytes)
    throw ArgumentValueError("plaintext.length", "must be at most 1048576 bytes", std::to_string(plaintext.size()));
  const QByteArray nonce = deriveChunkNonce(baseNonce, chunkIndex);
  QByteArray stored(2 + plaintext.size() + static_cast<qsizetype>(Sodium::kTagBytes), Qt::Uninitialized);
  stored[0] = static_cast<char>(kBlobChunkFormatVersion >> 8);
  stored[1] = static_cast<char>(kBlobChunkFormatVersion & 0xFF);
  if (!plaintext.isEmpty())
    std::memcpy(stored.data() + 2, plaintext.data(), static_cast<std::size_t>(plaintext.size()));
  sodium.sealXChaCha20Poly1305InPlace(
      {reinterpret_cast<unsigned char*>(stored.data()) + 2, static_cast<std::size_t>(stored.size() - 2)},
      buildBlobChunkAad(blobId, chunkIndex, last), bytesOf(nonce), bck.span());
  return stored;
}

std::variant<BlobChunk, BlobChunkQuarantined> readStoredBlobChunk(QByteArray stored, QByteArrayView baseNonce,
                                                                  std::uint64_t chunkIndex) {
  if (stored.size() < 2) return BlobChunkQuarantined{QStringLiteral("malformed chunk: shorter than its version")};
  if (static_cast<std::size_t>(baseNonce.size()) != Sodium::kNonceBytes)
    return BlobChunkQuarantined{QStringLiteral("malformed base nonce: must be 24 bytes")};
  const int version = (static_cast<unsigned char>(stored[0]) << 8) | static_cast<unsigned char>(stored[1]);
  stored.remove(0, 2);  // moves the start past the version when not shared
  return BlobChunk{version, deriveChunkNonce(baseNonce, chunkIndex), std::move(stored)};
}

BlobChunkDecodeResult decryptBlobChunk(const Sodium& sodium, const SecretBytes& bck, const QString& blobId,
                                       const BlobChunk& chunk, std::uint64_t chunkIndex, bool last) {
  BlobChunk copy = chunk;
  return decryptBlobChunk(sodium, bck, blobId, std::move(copy), chunkIndex, last);
}

BlobChunkDecodeResult decryptBlobChunk(const Sodium& sodium, const SecretBytes& bck, const QString& blobId,
                                       BlobChunk&& chunk, std::uint64_t chunkIndex, bool last) {
  if (chunk.version != kBlobChunkFormatVersion)
    return BlobChunkQuarantined{QStringLiteral("unknown chunk version: ") + QString::number(chunk.version)};
  QByteArray buffer = std::move(chunk.ciphertext);
  try {
    const std::size_t plainLength = sodium.openXChaCha20Poly1305InPlace(
        {reinterpret_cast<unsigned char*>(buffer.data()), static_cast<std::size_t>(buffer.size())},
        buildBlobChunkAad(blobId, chunkIndex, last), bytesOf(chunk.nonce), bck.span());
    buffer.truncate(static_cast<qsizetype>(plainLength));
    return BlobChunkDecoded{std::move(buffer)};
  } catch (const std::exception& e) {
    return BlobChunkQuarantined{aeadFailed(e)};
  }
}

WrappedBlobContentKey wrapBlobContentKey(const Sodium& sodium, const SecretBytes& bck, const QString& blobId,
                                         std::uint64_t contentLength, const SecretBytes& documentKey,
                                         const QString& documentUid, const QString& userUid) {
  sealed_fields::requireKeySize("bck.length", bck.size());
  sealed_fields::requireKeySize("documentKey.length", documentKey.size());
  QByteArray nonce = mintBlobBaseNonce(sodium);
  QByteArray ciphertext = sodium.sealXChaCha20Poly1305(
      bck.view(), buildBlobKeyWrapAad(blobId, contentLength, documentUid, userUid), bytesOf(nonce), documentKey.span());
  return {kBlobKeyWrapVersion, blobId, contentLength, std::move(nonce), std::move(ciphertext)};
}

UnwrapBlobContentKeyResult unwrapBlobContentKey(const Sodium& sodium, const SecretBytes& documentKey,
                                                const QString& documentUid, const QString& userUid,
                                                const WrappedBlobContentKey& wrapped) {
  if (wrapped.v != kBlobKeyWrapVersion)
    return BlobContentKeyQuarantined{QStringLiteral("unknown wrapped-BCK version: ") + QString::number(wrapped.v)};
  SecretBytes key;
  try {
    key = sodium.openXChaCha20Poly1305(wrapped.ciphertext,
                                       buildBlobKeyWrapAad(wrapped.blobId, wrapped.contentLength, documentUid, userUid),
                                       bytesOf(wrapped.nonce), documentKey.span());
  } catch (const std::exception& e) {
    return BlobContentKeyQuarantined{aeadFailed(e)};
  }
  if (key.size() != Sodium::kKeyBytes) {
    key.wipe();
    return BlobContentKeyQuarantined{QStringLiteral("unexpected BCK length: ") + QString::number(key.size())};
  }
  return BlobContentKeyUnwrapped{std::move(key)};
}

void PrintTo(const BlobContentKeyUnwrapped& value, std::ostream* os) {
  *os << sealed_fields::keyResultText("BlobContentKeyUnwrapped", value.key.size());
}
QDebug operator<<(QDebug debug, const BlobContentKeyUnwrapped& value) {
  return debug << sealed_fields::keyResultText("BlobContentKeyUnwrapped", value.key.size()).c_str();
}

}  // namespace pv
