#include "cloud/keys/codec/blob_codec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <sstream>

#include "cloud/keys/tests/key_envelope_fixtures.h"

namespace pv {
namespace {

using testing::bytesOf;
using testing::envelopeSodium;
using testing::field;
using testing::flipped;
using testing::secretOf;

const QString kUser = QStringLiteral("user-1");
const QString kDocument = QStringLiteral("doc-1");
const QString kBlob = QStringLiteral("blob-1");

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(BlobCodec, ChunkNonceWritesTheIndexAsU64OverTheLastEightBytes) {
  const QByteArray base = hex("0102030405060708090a0b0c0d0e0f101112131415161718");
  EXPECT_EQ(deriveChunkNonce(base, 0), hex("0102030405060708090a0b0c0d0e0f100000000000000000"));
  EXPECT_EQ(deriveChunkNonce(base, 1), hex("0102030405060708090a0b0c0d0e0f100000000000000001"));
  EXPECT_EQ(deriveChunkNonce(base, 0xFFFFFFFFull), hex("0102030405060708090a0b0c0d0e0f1000000000ffffffff"));
  EXPECT_EQ(deriveChunkNonce(base, 1ull << 32), hex("0102030405060708090a0b0c0d0e0f100000000100000000"));
  testing::expectArgumentError([&] { (void)deriveChunkNonce(base.left(23), 0); }, "baseNonce.length",
                               "must be 24 bytes");
}

TEST(BlobCodec, AssociatedDataLayouts) {
  EXPECT_EQ(buildBlobKeyWrapAad(QStringLiteral("b"), 5, QStringLiteral("d"), QStringLiteral("u")),
            hex("0002") + field("pennyvane/blob-key-wrap/v2") + field("ledger") + field("u") + field("d") + field("") +
                field("b") + hex("0000000000000005"));
  EXPECT_EQ(buildBlobChunkAad(QStringLiteral("b"), 1ull << 32, true),
            hex("0001") + field("b") + hex("000000010000000001"));
  EXPECT_EQ(buildBlobChunkAad(QStringLiteral("b"), 2, false), hex("0001") + field("b") + hex("000000000000000200"));
}

TEST(BlobCodec, ChunkCountRoundsUp) {
  const struct {
    std::uint64_t length;
    std::uint64_t chunks;
  } cases[] = {{0, 0}, {1, 1}, {1048575, 1}, {1048576, 1}, {1048577, 2}, {3 * 1048576ull, 3}};
  for (const auto& c : cases) EXPECT_EQ(blobChunkCount(c.length), c.chunks) << c.length;
}

struct BlobCodecTest : ::testing::Test {
  const Sodium& sodium = envelopeSodium();
  SecretBytes bck = mintBlobContentKey(sodium);
  QByteArray baseNonce = mintBlobBaseNonce(sodium);
  SecretBytes documentKey = secretOf(QByteArray(32, 'D'));

  QByteArray seal(std::uint64_t index, bool last, const QByteArray& plaintext, const QString& blob = kBlob) {
    return sealBlobChunk(sodium, bck, blob, baseNonce, index, last, plaintext);
  }
  BlobChunkDecodeResult open(const QByteArray& stored, std::uint64_t index, bool last, const QString& blob = kBlob,
                             const SecretBytes* key = nullptr) {
    auto chunk = readStoredBlobChunk(stored, baseNonce, index);
    if (auto* refused = std::get_if<BlobChunkQuarantined>(&chunk)) return *refused;
    return decryptBlobChunk(sodium, key ? *key : bck, blob, std::get<BlobChunk>(chunk), index, last);
  }
};

QString reasonOf(const BlobChunkDecodeResult& result) {
  const auto* q = std::get_if<BlobChunkQuarantined>(&result);
  return q ? q->reason : QStringLiteral("<decoded>");
}

TEST_F(BlobCodecTest, BlobOfOneChunkAndOneByteRoundTrips) {
  QByteArray content(static_cast<qsizetype>(kBlobChunkPlaintextBytes + 1), '\0');
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  const std::uint64_t count = blobChunkCount(static_cast<std::uint64_t>(content.size()));
  ASSERT_EQ(count, 2u);
  QByteArray restored;
  for (std::uint64_t i = 0; i < count; ++i) {
    const QByteArray part = content.mid(static_cast<qsizetype>(i * kBlobChunkPlaintextBytes),
                                        static_cast<qsizetype>(kBlobChunkPlaintextBytes));
    const QByteArray stored = seal(i, i == count - 1, part);
    EXPECT_EQ(stored.left(2), hex("0001"));
    EXPECT_EQ(stored.size(), 2 + part.size() + 16);
    const BlobChunkDecodeResult result = open(stored, i, i == count - 1);
    ASSERT_TRUE(std::holds_alternative<BlobChunkDecoded>(result)) << reasonOf(result).toStdString();
    restored += std::get<BlobChunkDecoded>(result).plaintext;
  }
  EXPECT_EQ(restored, content);
  EXPECT_TRUE(std::holds_alternative<BlobChunkDecoded>(open(seal(0, true, QByteArray()), 0, true)));
}

TEST_F(BlobCodecTest, TamperedReplayedAndMovedChunksAreQuarantined) {
  const QByteArray first = seal(0, false, QByteArray("first chunk"));
  const QByteArray last = seal(1, true, QByteArray("last"));
  const QByteArray far = seal(1ull << 32, false, QByteArray("far"));
  const SecretBytes otherKey = secretOf(QByteArray(32, 'x'));
  const QString aead = QStringLiteral("AEAD verification failed: authenticated decryption failed");
  const struct {
    const char* what;
    BlobChunkDecodeResult result;
    QString reason;
  } cases[] = {
      {"tampered ciphertext", open(flipped(first, 5), 0, false), aead},
      {"tampered tag", open(flipped(first, first.size() - 1), 0, false), aead},
      {"another index", open(first, 1, false), aead},
      {"index past 2^32 read as index 0", open(far, 0, false), aead},
      {"truncated: chunk 0 read as last", open(first, 0, true), aead},
      {"last chunk read as not last", open(last, 1, false), aead},
      {"another blob", open(first, 0, false, QStringLiteral("blob-2")), aead},
      {"another content key", open(first, 0, false, kBlob, &otherKey), aead},
      {"version 2", open(hex("0002") + first.mid(2), 0, false), QStringLiteral("unknown chunk version: 2")},
      {"version 0", open(hex("0000"), 0, false), QStringLiteral("unknown chunk version: 0")},
      {"shorter than a tag", open(first.left(10), 0, false), aead},
      {"one byte", open(first.left(1), 0, false), QStringLiteral("malformed chunk: shorter than its version")},
  };
  for (const auto& c : cases) EXPECT_EQ(reasonOf(c.result), c.reason) << c.what;
  EXPECT_TRUE(std::holds_alternative<BlobChunkDecoded>(open(far, 1ull << 32, false)));
  // A base nonce of the wrong size from the cloud is a quarantine, not a throw.
  EXPECT_TRUE(std::holds_alternative<BlobChunkQuarantined>(readStoredBlobChunk(first, baseNonce.left(12), 0)));
  // A chunk with a nonce of the wrong size is refused by the AEAD.
  EXPECT_TRUE(reasonOf(decryptBlobChunk(sodium, bck, kBlob, {1, QByteArray(8, 'n'), first.mid(2)}, 0, false))
                  .startsWith(u"AEAD verification failed: "));
}

TEST_F(BlobCodecTest, SealingRefusesBadArguments) {
  testing::expectArgumentError(
      [&] { (void)sealBlobChunk(sodium, secretOf(QByteArray(16, 'k')), kBlob, baseNonce, 0, true, "x"); }, "bck.length",
      "must be exactly 32 bytes");
  testing::expectArgumentError(
      [&] { (void)sealBlobChunk(sodium, bck, kBlob, baseNonce, 0, true, QByteArray(1048577, 'x')); },
      "plaintext.length", "must be at most 1048576 bytes");
  testing::expectArgumentError(
      [&] { (void)wrapBlobContentKey(sodium, secretOf(QByteArray(31, 'k')), kBlob, 5, documentKey, kDocument, kUser); },
      "bck.length", "must be exactly 32 bytes");
  testing::expectArgumentError(
      [&] { (void)wrapBlobContentKey(sodium, bck, kBlob, 5, secretOf(QByteArray(33, 'k')), kDocument, kUser); },
      "documentKey.length", "must be exactly 32 bytes");
}

TEST_F(BlobCodecTest, ContentKeyUnwrapsOnlyForItsUserDocumentBlobAndLength) {
  const WrappedBlobContentKey wrapped = wrapBlobContentKey(sodium, bck, kBlob, 1234, documentKey, kDocument, kUser);
  EXPECT_EQ(wrapped.v, 2);
  EXPECT_EQ(wrapped.blobId, kBlob);
  EXPECT_EQ(wrapped.contentLength, 1234u);
  EXPECT_EQ(wrapped.nonce.size(), 24);
  EXPECT_EQ(wrapped.ciphertext.size(), 48);
  const UnwrapBlobContentKeyResult result = unwrapBlobContentKey(sodium, documentKey, kDocument, kUser, wrapped);
  ASSERT_TRUE(std::holds_alternative<BlobContentKeyUnwrapped>(result));
  EXPECT_EQ(bytesOf(std::get<BlobContentKeyUnwrapped>(result).key), bytesOf(bck));

  const auto reason = [&](const WrappedBlobContentKey& w, const QString& document = kDocument,
                          const QString& user = kUser, const SecretBytes* key = nullptr) {
    const UnwrapBlobContentKeyResult r = unwrapBlobContentKey(sodium, key ? *key : documentKey, document, user, w);
    const auto* q = std::get_if<BlobContentKeyQuarantined>(&r);
    return q ? q->reason : QStringLiteral("<unwrapped>");
  };
  const QString aead = QStringLiteral("AEAD verification failed: authenticated decryption failed");
  WrappedBlobContentKey otherBlob = wrapped;
  otherBlob.blobId = QStringLiteral("blob-2");
  WrappedBlobContentKey otherLength = wrapped;
  otherLength.contentLength = 1233;
  WrappedBlobContentKey tamperedNonce = wrapped;
  tamperedNonce.nonce = flipped(wrapped.nonce, 3);
  WrappedBlobContentKey tamperedCiphertext = wrapped;
  tamperedCiphertext.ciphertext = flipped(wrapped.ciphertext, 47);
  WrappedBlobContentKey shortNonce = wrapped;
  shortNonce.nonce.chop(1);
  WrappedBlobContentKey future = wrapped;
  future.v = 3;
  future.ciphertext.clear();
  const SecretBytes otherKey = secretOf(QByteArray(32, 'E'));
  EXPECT_EQ(reason(otherBlob), aead);
  EXPECT_EQ(reason(otherLength), aead);
  EXPECT_EQ(reason(tamperedNonce), aead);
  EXPECT_EQ(reason(tamperedCiphertext), aead);
  EXPECT_TRUE(reason(shortNonce).startsWith(u"AEAD verification failed: "));
  EXPECT_EQ(reason(wrapped, QStringLiteral("doc-2")), aead);
  EXPECT_EQ(reason(wrapped, kDocument, QStringLiteral("user-2")), aead);
  EXPECT_EQ(reason(wrapped, kDocument, kUser, &otherKey), aead);
  EXPECT_EQ(reason(future), QStringLiteral("unknown wrapped-BCK version: 3"));

  // Sealed by the document key's holder but not 32 bytes.
  WrappedBlobContentKey crafted = wrapped;
  crafted.ciphertext =
      sodium.sealXChaCha20Poly1305(QByteArray(31, 'k'), buildBlobKeyWrapAad(kBlob, 1234, kDocument, kUser),
                                   testing::spanOfBytes(wrapped.nonce), documentKey.span());
  EXPECT_EQ(reason(crafted), QStringLiteral("unexpected BCK length: 31"));
}

TEST_F(BlobCodecTest, UnwrappedKeyPrintsOnlyItsTypeAndLength) {
  std::ostringstream printed;
  PrintTo(BlobContentKeyUnwrapped{secretOf(QByteArray(32, 'K'))}, &printed);
  EXPECT_EQ(printed.str(), "BlobContentKeyUnwrapped(32-byte key)");
}

}  // namespace
}  // namespace pv
