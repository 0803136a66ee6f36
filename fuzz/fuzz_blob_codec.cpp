// The blob readers over what the cloud hands back. Byte 0 picks the
// structure, byte 1 the chunk index or the wrap version, byte 2 the flags.
// Chunks: the rest is a stored chunk object read under a fixed content key
// and base nonce; when it decrypts, the plaintext is 16 bytes shorter than
// the ciphertext. Wraps: the rest is the nonce and ciphertext of a wrapped
// content key; an unwrap that succeeds gives 32 bytes. Round trip: a chunk
// and a wrapped key are made from the input, then one byte, the index, the
// last flag or the content length altered as byte 2 says; each opens
// exactly when nothing changed. Nothing throws.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>

#include "cloud/keys/codec/blob_codec.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

const pv::Sodium& sodium() {
  static const pv::Sodium instance(std::make_shared<pv::CountingRandom>(), std::make_shared<pv::SodiumPasswordHash>());
  return instance;
}

const pv::SecretBytes& contentKey() {
  static const pv::SecretBytes key = pv::SecretBytes::copyOf(QByteArray(32, '\x42'));
  return key;
}
const pv::SecretBytes& documentKey() {
  static const pv::SecretBytes key = pv::SecretBytes::copyOf(QByteArray(32, '\x44'));
  return key;
}
const QByteArray kBaseNonce(24, '\x4e');
const QString kBlob = QStringLiteral("blob");
const QString kDocument = QStringLiteral("d");
const QString kUser = QStringLiteral("u");

void readChunk(std::uint8_t index, std::uint8_t flags, const QByteArray& stored) {
  const auto chunk = pv::readStoredBlobChunk(stored, kBaseNonce, index);
  if (const auto* refused = std::get_if<pv::BlobChunkQuarantined>(&chunk)) {
    check(stored.size() < 2, "a stored chunk of two bytes or more was refused unread");
    (void)refused;
    return;
  }
  const pv::BlobChunk& read = std::get<pv::BlobChunk>(chunk);
  const pv::BlobChunkDecodeResult result = pv::decryptBlobChunk(sodium(), contentKey(), kBlob, read, index, flags & 1);
  if (const auto* decoded = std::get_if<pv::BlobChunkDecoded>(&result))
    check(read.version == 1 && decoded->plaintext.size() == read.ciphertext.size() - 16,
          "a decoded chunk of the wrong version or length");
  else
    check(!std::get<pv::BlobChunkQuarantined>(result).reason.isEmpty(), "a chunk quarantined with no reason");
}

void readWrap(std::uint8_t version, std::uint8_t flags, const QByteArray& rest) {
  const pv::WrappedBlobContentKey wrapped{version % 4, kBlob, flags, rest.left(24), rest.mid(24)};
  const pv::UnwrapBlobContentKeyResult result =
      pv::unwrapBlobContentKey(sodium(), documentKey(), kDocument, kUser, wrapped);
  if (const auto* unwrapped = std::get_if<pv::BlobContentKeyUnwrapped>(&result))
    check(unwrapped->key.size() == 32, "an unwrapped content key that is not 32 bytes");
}

void roundTrip(std::uint8_t index, std::uint8_t flags, const QByteArray& rest) {
  const QByteArray plaintext = rest.left(4096);
  const bool last = flags & 1;
  const unsigned change = (flags >> 1) % 5;  // 0 none, 1 a byte, 2 the index, 3 the last flag, 4 the length
  QByteArray stored = pv::sealBlobChunk(sodium(), contentKey(), kBlob, kBaseNonce, index, last, plaintext);
  if (change == 1) stored[index % stored.size()] = static_cast<char>(stored[index % stored.size()] ^ 0x20);
  const std::uint64_t readIndex = change == 2 ? index + (std::uint64_t{1} << 32) : index;
  const bool readLast = change == 3 ? !last : last;
  const auto chunk = pv::readStoredBlobChunk(stored, kBaseNonce, readIndex);
  const pv::BlobChunkDecodeResult result =
      std::holds_alternative<pv::BlobChunk>(chunk)
          ? pv::decryptBlobChunk(sodium(), contentKey(), kBlob, std::get<pv::BlobChunk>(chunk), readIndex, readLast)
          : pv::BlobChunkDecodeResult(std::get<pv::BlobChunkQuarantined>(chunk));
  const auto* decoded = std::get_if<pv::BlobChunkDecoded>(&result);
  const bool chunkUnchanged = change == 0 || change == 4;
  check((decoded != nullptr) == chunkUnchanged, "a chunk opened when altered, or not when whole");
  if (decoded) check(decoded->plaintext == plaintext, "a chunk that does not give back its plaintext");

  pv::WrappedBlobContentKey wrapped = pv::wrapBlobContentKey(
      sodium(), contentKey(), kBlob, static_cast<std::uint64_t>(plaintext.size()), documentKey(), kDocument, kUser);
  if (change == 1) wrapped.ciphertext[index % 48] = static_cast<char>(wrapped.ciphertext[index % 48] ^ 0x20);
  if (change == 4) wrapped.contentLength += 1;
  const pv::UnwrapBlobContentKeyResult unwrapped =
      pv::unwrapBlobContentKey(sodium(), documentKey(), kDocument, kUser, wrapped);
  const bool wrapUnchanged = change != 1 && change != 4;
  check(std::holds_alternative<pv::BlobContentKeyUnwrapped>(unwrapped) == wrapUnchanged,
        "a wrapped content key opened when altered, or not when whole");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pv::fuzz::guarded([&] {
    const auto at = [&](std::size_t i) -> std::uint8_t { return i < size ? data[i] : 0; };
    const QByteArray rest =
        size > 3 ? QByteArray(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3)) : QByteArray();
    switch (at(0) % 3) {
      case 0:
        readChunk(at(1), at(2), rest);
        break;
      case 1:
        readWrap(at(1), at(2), rest);
        break;
      default:
        roundTrip(at(1), at(2), rest);
        break;
    }
  });
  return 0;
}
