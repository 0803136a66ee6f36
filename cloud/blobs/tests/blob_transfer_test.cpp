#include "cloud/blobs/blob_transfer.h"

#include <gtest/gtest.h>

#include <QPromise>

#include <vector>

#include "cloud/blobs/storage_bounds.h"
#include "cloud/blobs/tests/blob_fixture.h"
#include "core/crypto/sodium_library.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"
#include "database/engine/state_error.h"

namespace pv {
namespace {

using testsupport::awaitedBlob;
using testsupport::BlobFixture;
using testsupport::failureOfBlob;
using testsupport::passPostedEvents;
using testsupport::spinUntil;
using Fault = testing::FakeObjectStorage::Fault;
using namespace std::chrono_literals;

constexpr qsizetype kChunk = 1048576;

QByteArray patterned(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

std::vector<QByteArray> piecesOf(const QByteArray& bytes, qsizetype piece) {
  std::vector<QByteArray> pieces;
  for (qsizetype at = 0; at < bytes.size(); at += piece) pieces.push_back(bytes.mid(at, piece));
  return pieces;
}

std::vector<qsizetype> drainSizes(BytePieceSource& source, QByteArray* joined = nullptr) {
  std::vector<qsizetype> sizes;
  for (;;) {
    const std::optional<QByteArray> piece = awaitedBlob(source.next());
    if (!piece) return sizes;
    sizes.push_back(piece->size());
    if (joined) joined->append(*piece);
  }
}

// A source that fails after its pieces, and tells when it is destroyed.
class FailingSource final : public BytePieceSource {
 public:
  FailingSource(std::vector<QByteArray> pieces, bool* destroyed) : pieces_(std::move(pieces)), destroyed_(destroyed) {}
  ~FailingSource() override {
    if (destroyed_) *destroyed_ = true;
  }
  FailingSource(const FailingSource&) = delete;
  FailingSource& operator=(const FailingSource&) = delete;
  QFuture<std::optional<QByteArray>> next() override {
    if (at_ < pieces_.size()) return QtFuture::makeReadyFuture(std::optional<QByteArray>(pieces_[at_++]));
    return QtFuture::makeExceptionalFuture<std::optional<QByteArray>>(
        std::make_exception_ptr(Error("the file could not be read")));
  }

 private:
  std::vector<QByteArray> pieces_;
  std::size_t at_ = 0;
  bool* destroyed_;
};

TEST(RechunkTest, EmitsFullChunksThenTheRest) {
  testsupport::ensureApplication();
  struct Case {
    qsizetype total;
    qsizetype piece;
    std::vector<qsizetype> sizes;
  };
  const std::vector<Case> cases = {
      {0, 1, {}},
      {1, 1, {1}},
      {kChunk, kChunk, {kChunk}},
      {kChunk + 1, kChunk + 1, {kChunk, 1}},
      {kChunk * 2 + kChunk / 2, 4096, {kChunk, kChunk, kChunk / 2}},
      {kChunk * 3, 3 * kChunk, {kChunk, kChunk, kChunk}},
      {kChunk + 5, 999'983, {kChunk, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const QByteArray bytes = patterned(c.total);
    std::unique_ptr<BytePieceSource> chunks = rechunk(bytePiecesOf(piecesOf(bytes, c.piece)));
    QByteArray joined;
    EXPECT_EQ(drainSizes(*chunks, &joined), c.sizes);
    EXPECT_EQ(joined, bytes);
  }
}

TEST(RechunkTest, PassesTheInputsFailureAndCancelsItWhenDropped) {
  testsupport::ensureApplication();
  bool destroyed = false;
  std::unique_ptr<BytePieceSource> chunks =
      rechunk(std::make_unique<FailingSource>(std::vector<QByteArray>{QByteArray(kChunk + 3, 'a')}, &destroyed));
  EXPECT_EQ(awaitedBlob(chunks->next())->size(), kChunk);
  EXPECT_STREQ(failureOfBlob<Error>(chunks->next()).what(), "the file could not be read");

  bool dropped = false;
  std::unique_ptr<BytePieceSource> other = rechunk(std::make_unique<FailingSource>(std::vector<QByteArray>{}, &dropped));
  other.reset();
  EXPECT_TRUE(dropped);
}

TEST(DecodeBlobChunkWireTest, SplitsTheVersionFromTheCiphertext) {
  const QByteArray nonce(24, 'n');
  EXPECT_FALSE(decodeBlobChunkWire(QByteArray(), nonce));
  EXPECT_FALSE(decodeBlobChunkWire(QByteArray(1, '\1'), nonce));
  const std::optional<BlobChunk> bare = decodeBlobChunkWire(QByteArray("\x01\x02", 2), nonce);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->version, 0x0102);
  EXPECT_TRUE(bare->ciphertext.isEmpty());
  const std::optional<BlobChunk> chunk = decodeBlobChunkWire(QByteArray("\x00\x01xyz", 5), nonce);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->version, 1);
  EXPECT_EQ(chunk->ciphertext, QByteArray("xyz"));
  EXPECT_EQ(chunk->nonce, nonce);
}

TEST(StorageBoundsTest, TimesOutAtTheBoundAndCleanUpsSwallowEverything) {
  testsupport::ensureApplication();
  FakeClock clock;
  QPromise<int> never;
  never.start();
  QFuture<int> bounded = boundedStorageCall<int>(clock, [&] { return never.future(); });
  clock.advance(29'999ms);
  passPostedEvents();
  EXPECT_FALSE(bounded.isFinished());
  clock.advance(1ms);
  EXPECT_EQ(failureOfBlob<StorageTimeout>(bounded).bound(), kStorageTimeBound);

  QFuture<int> answered = boundedStorageCall<int>(clock, [] { return QtFuture::makeReadyFuture(7); });
  EXPECT_EQ(awaitedBlob(answered), 7);
  EXPECT_EQ(clock.pendingTimers(), 0);

  QPromise<void> hung;
  hung.start();
  const std::vector<std::function<QFuture<void>()>> actions = {
      []() -> QFuture<void> { throw Error("could not start"); },
      [] { return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(Error("refused"))); },
      [&] { return hung.future(); },
  };
  for (const auto& action : actions) {
    QFuture<void> cleanup = bestEffortCleanup(clock, action);
    clock.advance(30'000ms);
    EXPECT_NO_THROW(awaitedBlob(cleanup));
  }
}

class BlobTransferTest : public BlobFixture {
 protected:
  BlobRef upload(const QString& blobId, const QByteArray& bytes, qsizetype piece = 65536) {
    return awaitedBlob(service->uploadBlob(blobId, QStringLiteral("image/png"), documentKey, kDocument, kUser,
                                           bytePiecesOf(piecesOf(bytes, piece)), bytes.size(), kUser));
  }
  BlobDownloadResult download(const BlobRef& ref) {
    return awaitedBlob(service->downloadBlob(documentKey, kDocument, kUser, ref, kUser));
  }
  static QString failure(const BlobDownloadResult& result) {
    const auto* failed = std::get_if<BlobDownloadFailed>(&result);
    return failed ? failed->reason : QStringLiteral("<downloaded>");
  }
  // The content key of a reference, unwrapped.
  SecretBytes contentKeyOf(const BlobRef& ref) {
    UnwrapBlobContentKeyResult unwrapped =
        unwrapBlobContentKey(sodium(), documentKey, kDocument, kUser, wrappedContentKeyOf(ref));
    return std::move(std::get<BlobContentKeyUnwrapped>(unwrapped).key);
  }
  std::vector<std::string> deletions() const {
    std::vector<std::string> told;
    for (const std::string& line : storage.requestLog()) {
      if (line.rfind("delete ", 0) == 0) told.push_back(line.substr(7));
    }
    return told;
  }
};

TEST_F(BlobTransferTest, RoundTripsEveryChunkLayout) {
  struct Case {
    qsizetype size;
    std::vector<qsizetype> objectSizes;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {1, {19}},
      {kChunk + 1, {kChunk + 18, 19}},
      {2 * kChunk, {kChunk + 18, kChunk + 18}},
  };
  int blob = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const QString blobId = QStringLiteral("blob%1").arg(++blob);
    const int before = storage.requests();
    const QByteArray bytes = patterned(c.size);
    const BlobRef ref = upload(blobId, bytes);
    EXPECT_EQ(ref.blobId, blobId);
    EXPECT_EQ(ref.contentLength, c.size);
    EXPECT_EQ(ref.contentType, QStringLiteral("image/png"));
    EXPECT_EQ(ref.wrapVersion, 2);
    EXPECT_EQ(ref.baseNonce.size(), 24);
    EXPECT_EQ(ref.wrapNonce.size(), 24);
    EXPECT_EQ(ref.wrappedKey.size(), 48);
    for (std::size_t i = 0; i < c.objectSizes.size(); ++i) {
      const std::optional<std::string> object = storage.objectBytes(chunkName(blobId.toStdString(), int(i)));
      ASSERT_TRUE(object);
      EXPECT_EQ(qsizetype(object->size()), c.objectSizes[i]);
      EXPECT_EQ(object->substr(0, 2), std::string("\x00\x01", 2));
    }
    EXPECT_FALSE(storage.objectBytes(chunkName(blobId.toStdString(), int(c.objectSizes.size()))));
    const int downloadsBefore = storage.requests(testing::FakeObjectStorage::kDownload);
    const BlobDownloadResult result = download(ref);
    ASSERT_TRUE(std::holds_alternative<BlobDownloaded>(result)) << failure(result).toStdString();
    EXPECT_EQ(std::get<BlobDownloaded>(result).bytes, bytes);
    EXPECT_EQ(storage.requests(testing::FakeObjectStorage::kDownload) - downloadsBefore, int(c.objectSizes.size()));
    EXPECT_EQ(storage.requests() - before, 2 * int(c.objectSizes.size()));
  }
}

TEST_F(BlobTransferTest, SealsEachChunkUnderItsNonceAndAssociatedData) {
  const QByteArray bytes = patterned(kChunk + 1);
  const BlobRef ref = upload(QStringLiteral("aad"), bytes);
  const SecretBytes key = contentKeyOf(ref);
  const auto aad = [](std::uint64_t index, bool last) {
    QByteArray out("\x00\x01", 2);
    out += QByteArray("\x00\x00\x00\x03", 4) + "aad";
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((index >> shift) & 0xff);
    out += static_cast<char>(last ? 1 : 0);
    return out;
  };
  for (std::uint64_t i = 0; i < 2; ++i) {
    const QByteArray object = QByteArray::fromStdString(*storage.objectBytes(chunkName("aad", int(i))));
    QByteArray nonce = ref.baseNonce;
    for (int b = 0; b < 8; ++b) nonce[16 + b] = static_cast<char>(b == 7 ? i : 0);
    const auto span = [](const QByteArray& a) {
      return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(a.constData()),
                                            static_cast<std::size_t>(a.size()));
    };
    const bool last = i == 1;
    EXPECT_EQ(sodium().openXChaCha20Poly1305Bytes(object.mid(2), aad(i, last), span(nonce), key.span()),
              bytes.mid(qsizetype(i) * kChunk, kChunk));
    EXPECT_ANY_THROW((void)sodium().openXChaCha20Poly1305Bytes(object.mid(2), aad(i, !last), span(nonce), key.span()));
  }
}

TEST_F(BlobTransferTest, AStreamOfAnotherLengthDeletesWhatItStoredAndFails) {
  struct Case {
    qsizetype yielded;
    qsizetype declared;
  };
  for (const Case c : {Case{10, 20}, Case{30, 20}, Case{kChunk + 10, kChunk}}) {
    SCOPED_TRACE(c.yielded);
    const QString blobId = QStringLiteral("len%1").arg(c.yielded);
    const std::size_t before = deletions().size();
    const StateError error = failureOfBlob<StateError>(
        service->uploadBlob(blobId, {}, documentKey, kDocument, kUser, bytePiecesOf({patterned(c.yielded)}), c.declared,
                            kUser));
    EXPECT_EQ(std::string(error.what()), "uploadBlob: stream yielded " + std::to_string(c.yielded) +
                                             " bytes, declared totalContentLength was " + std::to_string(c.declared));
    std::vector<std::string> expected;
    for (int i = int(blobChunkCount(std::uint64_t(c.yielded))) - 1; i >= 0; --i) {
      expected.push_back(chunkName(blobId.toStdString(), i));
    }
    const std::vector<std::string> told = deletions();
    EXPECT_EQ(std::vector<std::string>(told.begin() + qsizetype(before), told.end()), expected);
    EXPECT_TRUE(storage.objectNames().empty());
  }
}

TEST_F(BlobTransferTest, AFailingThirdUploadDeletesOneThenZeroAndPassesItsError) {
  storage.failRequest(3, Fault{Fault::Kind::status, 503}, testing::FakeObjectStorage::kUpload);
  const QByteArray bytes = patterned(2 * kChunk + 1);
  const StorageFailure error = failureOfBlob<StorageFailure>(
      service->uploadBlob(QStringLiteral("third"), {}, documentKey, kDocument, kUser,
                          bytePiecesOf(piecesOf(bytes, 4096)), bytes.size(), kUser));
  EXPECT_EQ(error.status(), 503);
  EXPECT_EQ(deletions(), (std::vector<std::string>{chunkName("third", 1), chunkName("third", 0)}));
  EXPECT_TRUE(storage.objectNames().empty());
}

TEST_F(BlobTransferTest, AFailingStreamStopsReadingAndKeepsItsErrorWhenTheCleanUpFails) {
  storage.failNext(Fault{Fault::Kind::status, 500}, 1, testing::FakeObjectStorage::kDelete);
  bool destroyed = false;
  const Error error = failureOfBlob<Error>(service->uploadBlob(
      QStringLiteral("broken"), {}, documentKey, kDocument, kUser,
      std::make_unique<FailingSource>(std::vector<QByteArray>{QByteArray(kChunk, 'x')}, &destroyed), 3 * kChunk,
      kUser));
  EXPECT_STREQ(error.what(), "the file could not be read");
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(deletions(), std::vector<std::string>{chunkName("broken", 0)});
}

TEST_F(BlobTransferTest, AReferenceThatNoLongerUnwrapsReadsNothing) {
  const BlobRef ref = upload(QStringLiteral("wrapped"), patterned(100));
  const int before = storage.requests();
  std::vector<BlobRef> changed(4, ref);
  changed[0].contentLength = 101;
  changed[1].blobId = QStringLiteral("other");
  changed[2].wrapVersion = 3;
  changed[3].wrappedKey[5] = static_cast<char>(changed[3].wrappedKey[5] ^ 1);
  for (const BlobRef& bad : changed) {
    EXPECT_TRUE(failure(download(bad)).startsWith(QStringLiteral("key unwrap failed: "))) << failure(download(bad)).toStdString();
  }
  EXPECT_TRUE(std::holds_alternative<BlobDownloaded>(download(ref)));
  const BlobDownloadResult otherDocument =
      awaitedBlob(service->downloadBlob(documentKey, QStringLiteral("doc2"), kUser, ref, kUser));
  EXPECT_TRUE(failure(otherDocument).startsWith(QStringLiteral("key unwrap failed: ")));
  EXPECT_EQ(storage.requests() - before, 1);
}

TEST_F(BlobTransferTest, DamagedChunksFailTheDownloadWithTheirReason) {
  const BlobRef ref = upload(QStringLiteral("damaged"), patterned(2 * kChunk));
  const std::string zero = *storage.objectBytes(chunkName("damaged", 0));
  const std::string one = *storage.objectBytes(chunkName("damaged", 1));
  const auto restore = [&] {
    storage.putObject(chunkName("damaged", 0), zero);
    storage.putObject(chunkName("damaged", 1), one);
  };
  storage.putObject(chunkName("damaged", 0), one);
  storage.putObject(chunkName("damaged", 1), zero);
  EXPECT_TRUE(failure(download(ref)).startsWith(QStringLiteral("chunk 0: AEAD verification failed: ")));
  restore();
  storage.removeObject(chunkName("damaged", 1));
  EXPECT_EQ(failure(download(ref)), QStringLiteral("missing chunk 1 of 2 for blob damaged"));
  restore();
  storage.putObject(chunkName("damaged", 0), "\x01");
  EXPECT_EQ(failure(download(ref)), QStringLiteral("malformed chunk 0 wire bytes"));
  storage.putObject(chunkName("damaged", 0), std::string("\x00\x02", 2) + zero.substr(2));
  EXPECT_EQ(failure(download(ref)), QStringLiteral("chunk 0: unknown chunk version: 2"));
  restore();
  EXPECT_TRUE(std::holds_alternative<BlobDownloaded>(download(ref)));
}

TEST_F(BlobTransferTest, ADownloadPassesStorageFaultsOtherThanAMissingObject) {
  const BlobRef ref = upload(QStringLiteral("faults"), patterned(50));
  storage.failNext(Fault{Fault::Kind::status, 500}, 1, testing::FakeObjectStorage::kDownload);
  EXPECT_EQ(failureOfBlob<StorageFailure>(service->downloadBlob(documentKey, kDocument, kUser, ref, kUser)).code(),
            QStringLiteral("server-error"));
  storage.failNext(Fault{Fault::Kind::truncated}, 1, testing::FakeObjectStorage::kDownload);
  (void)failureOfBlob<SocketException>(service->downloadBlob(documentKey, kDocument, kUser, ref, kUser));
  // An object past the download limit is refused while it is read.
  storage.putObject(chunkName("faults", 0), std::string(kChunkDownloadLimit + 1, 'x'));
  (void)failureOfBlob<ResponseTooLarge>(service->downloadBlob(documentKey, kDocument, kUser, ref, kUser));
}

TEST_F(BlobTransferTest, DiscardDeletesHighestFirstAndAlwaysFinishes) {
  const BlobRef ref = upload(QStringLiteral("three"), patterned(3 * kChunk));
  storage.removeObject(chunkName("three", 1));
  awaitedBlob(service->discardBlob(ref.blobId, ref.contentLength, kDocument, kUser));
  EXPECT_EQ(deletions(),
            (std::vector<std::string>{chunkName("three", 2), chunkName("three", 1), chunkName("three", 0)}));
  EXPECT_TRUE(storage.objectNames().empty());

  const int before = storage.requests();
  awaitedBlob(service->discardBlob(QStringLiteral("empty"), 0, kDocument, kUser));
  EXPECT_EQ(storage.requests(), before);

  storage.failNext(Fault{Fault::Kind::status, 500}, 1, testing::FakeObjectStorage::kDelete);
  EXPECT_NO_THROW(awaitedBlob(service->discardBlob(QStringLiteral("three"), 3 * kChunk, kDocument, kUser)));

  storage.failNext(Fault{Fault::Kind::hang}, 1, testing::FakeObjectStorage::kDelete);
  QFuture<void> hung = service->discardBlob(QStringLiteral("three"), 3 * kChunk, kDocument, kUser);
  ASSERT_TRUE(spinUntil([&] { return storage.requests() == before + 2; }));
  clock->advance(29'999ms);
  passPostedEvents();
  EXPECT_FALSE(hung.isFinished());
  clock->advance(1ms);
  EXPECT_NO_THROW(awaitedBlob(hung));
  storage.releaseHangs();
}

}  // namespace
}  // namespace pv
