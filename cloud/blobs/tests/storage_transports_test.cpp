#include "cloud/blobs/storage_blob_transports.h"

#include <gtest/gtest.h>

#include "cloud/blobs/storage_bounds.h"
#include "cloud/blobs/tests/blob_fixture.h"
#include "core/outside_errors.h"

namespace pv {
namespace {

using testsupport::awaitedBlob;
using testsupport::BlobFixture;
using testsupport::failureOfBlob;
using testsupport::passPostedEvents;
using testsupport::spinUntil;
using Fault = testing::FakeObjectStorage::Fault;
using Storage = testing::FakeObjectStorage;
using namespace std::chrono_literals;

const QString kPartition = QStringLiteral("part1");

std::string partitionBlob(const std::string& blobId, const std::string& name) {
  return "sync_partition_blobs/u1/doc1/part1/" + blobId + "/" + name;
}

TEST(ChunkNamesInDeleteOrderTest, PutsOtherNamesFirstThenNumbersHighestFirst) {
  EXPECT_EQ(chunkNamesInDeleteOrder({"0", "1", "thumb", "2"}), (QStringList{"thumb", "2", "1", "0"}));
  EXPECT_EQ(chunkNamesInDeleteOrder({"9", "10"}), (QStringList{"10", "9"}));
  EXPECT_EQ(chunkNamesInDeleteOrder({"b", "-1", "1.5", "a", "01x"}), (QStringList{"b", "-1", "1.5", "a", "01x"}));
  EXPECT_TRUE(chunkNamesInDeleteOrder({}).isEmpty());
}

class StorageTransportsTest : public BlobFixture {
 protected:
  std::vector<std::string> logOf(const char* operation) const {
    std::vector<std::string> told;
    const std::string head = std::string(operation) + " ";
    for (const std::string& line : storage.requestLog()) {
      if (line.rfind(head, 0) == 0) told.push_back(line.substr(head.size()));
    }
    return told;
  }
};

TEST_F(StorageTransportsTest, ChunksAreStoredReadAndDeletedUnderTheirEncodedNames) {
  awaitedBlob(transport->uploadChunk(QStringLiteral("b-1"), QByteArray("\x00\x01zz", 4), 12, kDocument, kUser));
  EXPECT_EQ(storage.objectBytes("sync_blobs/u1/doc1/b-1/12"), std::string("\x00\x01zz", 4));
  EXPECT_EQ(storage.targets().back(), "/v0/b/loftdesk-fake.appspot.com/o?uploadType=media&name=sync_blobs%2Fu1%2Fdoc1%2Fb-1%2F12");
  EXPECT_EQ(awaitedBlob(transport->downloadChunk(QStringLiteral("b-1"), 12, kDocument, kUser)),
            QByteArray("\x00\x01zz", 4));
  EXPECT_EQ(storage.targets().back(), "/v0/b/loftdesk-fake.appspot.com/o/sync_blobs%2Fu1%2Fdoc1%2Fb-1%2F12?alt=media");
  EXPECT_EQ(awaitedBlob(transport->downloadChunk(QStringLiteral("b-1"), 3, kDocument, kUser)), std::nullopt);

  for (int i : {0, 2}) storage.putObject("sync_blobs/u1/doc1/b-1/" + std::to_string(i), "x");
  awaitedBlob(transport->deleteChunks(QStringLiteral("b-1"), kDocument, {2, 1, 0}, kUser));
  EXPECT_EQ(logOf(Storage::kDelete), (std::vector<std::string>{"sync_blobs/u1/doc1/b-1/2", "sync_blobs/u1/doc1/b-1/1",
                                                                "sync_blobs/u1/doc1/b-1/0"}));
  EXPECT_EQ(storage.objectNames(), std::vector<std::string>{"sync_blobs/u1/doc1/b-1/12"});
}

TEST_F(StorageTransportsTest, IdsOutsideThePatternAreRefusedBeforeAnyRequest) {
  for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("a%2Fb"),
                             QStringLiteral("a b"), QStringLiteral("é"), QString(129, u'a')}) {
    SCOPED_TRACE(bad.toStdString());
    (void)failureOfBlob<ArgumentError>(transport->uploadChunk(bad, "x", 0, kDocument, kUser));
    (void)failureOfBlob<ArgumentError>(transport->downloadChunk(QStringLiteral("b"), 0, bad, kUser));
    (void)failureOfBlob<ArgumentError>(transport->deleteChunks(QStringLiteral("b"), kDocument, {0}, bad));
    (void)failureOfBlob<ArgumentError>(partitions->listBlobIds(kDocument, kUser, bad));
    (void)failureOfBlob<ArgumentError>(partitions->blobCreatedAt(bad, kDocument, kUser, kPartition));
    (void)failureOfBlob<ArgumentError>(partitions->deleteBlob(QStringLiteral("b"), bad, kUser, kPartition));
  }
  EXPECT_NO_THROW(checkStorageId(QString(128, u'Z'), "id"));
  EXPECT_NO_THROW(checkStorageId(QStringLiteral("A_z-09"), "id"));
  EXPECT_EQ(storage.requests(), 0);
}

TEST_F(StorageTransportsTest, AuthorisationFailuresCarryTheirCodes) {
  const QString own = *token;
  *token = QString::fromStdString(storage.tokenFor("u2"));
  EXPECT_EQ(failureOfBlob<StorageFailure>(transport->uploadChunk(QStringLiteral("b"), "x", 0, kDocument, kUser)).code(),
            QStringLiteral("unauthorized"));
  *token = QStringLiteral("not-a-token");
  EXPECT_EQ(failureOfBlob<StorageFailure>(partitions->listBlobIds(kDocument, kUser, kPartition)).code(),
            QStringLiteral("unauthenticated"));
  token->clear();
  const int before = storage.requests();
  EXPECT_EQ(failureOfBlob<StorageFailure>(transport->downloadChunk(QStringLiteral("b"), 0, kDocument, kUser)).code(),
            QStringLiteral("unauthenticated"));
  EXPECT_EQ(storage.requests(), before);
  *token = own;
  storage.failNext(Fault{Fault::Kind::status, 403}, 1, Storage::kDelete);
  const StorageFailure refused =
      failureOfBlob<StorageFailure>(transport->deleteChunks(QStringLiteral("b"), kDocument, {1, 0}, kUser));
  EXPECT_EQ(refused.status(), 403);
  EXPECT_EQ(logOf(Storage::kDelete).size(), 1U);
}

TEST_F(StorageTransportsTest, BlobIdsAreTheFoldersOfThePartitionOverEveryPage) {
  storage.setPageSize(1);
  storage.putObject(partitionBlob("blobA", "0"), "a");
  storage.putObject(partitionBlob("blobA", "1"), "a");
  storage.putObject(partitionBlob("blobB", "0"), "b");
  storage.putObject("sync_partition_blobs/u1/doc1/part1/stray", "s");
  storage.putObject("sync_partition_blobs/u1/doc1/part2/blobC/0", "c");
  EXPECT_EQ(awaitedBlob(partitions->listBlobIds(kDocument, kUser, kPartition)), (QStringList{"blobA", "blobB"}));
  EXPECT_EQ(storage.requests(Storage::kList), 3);
  EXPECT_TRUE(awaitedBlob(partitions->listBlobIds(kDocument, kUser, QStringLiteral("empty"))).isEmpty());
}

TEST_F(StorageTransportsTest, ABlobIsDatedByItsChunkZero) {
  const qint64 created = 1'709'251'200'123;
  storage.putObject(partitionBlob("dated", "0"), "a", created);
  storage.putObject(partitionBlob("undated", "1"), "b", created);
  EXPECT_EQ(awaitedBlob(partitions->blobCreatedAt(QStringLiteral("dated"), kDocument, kUser, kPartition)),
            QDateTime::fromMSecsSinceEpoch(created, Qt::UTC));
  EXPECT_EQ(awaitedBlob(partitions->blobCreatedAt(QStringLiteral("undated"), kDocument, kUser, kPartition)),
            std::nullopt);
}

TEST_F(StorageTransportsTest, DeletingABlobTakesItsOwnObjectsChunkZeroLast) {
  storage.setPageSize(2);
  for (const char* name : {"0", "1", "2", "thumb", "10", "9"}) storage.putObject(partitionBlob("whole", name), "x");
  storage.putObject(partitionBlob("whole", "sub/0"), "x");
  storage.putObject(partitionBlob("whole2", "0"), "x");
  // One object goes missing between listing and deletion.
  storage.failNext(Fault{Fault::Kind::status, 404}, 1, Storage::kDelete);
  awaitedBlob(partitions->deleteBlob(QStringLiteral("whole"), kDocument, kUser, kPartition));
  std::vector<std::string> expected;
  for (const char* name : {"thumb", "10", "9", "2", "1", "0"}) expected.push_back(partitionBlob("whole", name));
  EXPECT_EQ(logOf(Storage::kDelete), expected);
  EXPECT_EQ(storage.objectNames(),
            (std::vector<std::string>{partitionBlob("whole", "sub/0"), partitionBlob("whole", "thumb"),
                                      partitionBlob("whole2", "0")}));

  storage.putObject(partitionBlob("stops", "0"), "x");
  storage.putObject(partitionBlob("stops", "1"), "x");
  storage.failNext(Fault{Fault::Kind::status, 500}, 1, Storage::kDelete);
  EXPECT_EQ(failureOfBlob<StorageFailure>(partitions->deleteBlob(QStringLiteral("stops"), kDocument, kUser, kPartition))
                .code(),
            QStringLiteral("server-error"));
  EXPECT_TRUE(storage.objectBytes(partitionBlob("stops", "0")));
}

TEST_F(StorageTransportsTest, BoundedCallsGiveUpAtThirtySecondsAndTransfersAtTheStallBound) {
  struct Case {
    const char* operation;
    std::function<QFuture<void>()> call;
  };
  const auto asVoid = [](auto future) { return QFuture<void>(future); };
  const std::vector<Case> bounded = {
      {Storage::kList, [&] { return asVoid(partitions->listBlobIds(kDocument, kUser, kPartition)); }},
      {Storage::kMetadata,
       [&] { return asVoid(partitions->blobCreatedAt(QStringLiteral("b"), kDocument, kUser, kPartition)); }},
      {Storage::kList, [&] { return partitions->deleteBlob(QStringLiteral("b"), kDocument, kUser, kPartition); }},
      {Storage::kDelete, [&] { return transport->deleteChunks(QStringLiteral("b"), kDocument, {0}, kUser); }},
  };
  for (const Case& c : bounded) {
    SCOPED_TRACE(c.operation);
    const int before = storage.requests(c.operation);
    storage.failNext(Fault{Fault::Kind::hang}, 1, c.operation);
    QFuture<void> call = c.call();
    ASSERT_TRUE(spinUntil([&] { return storage.requests(c.operation) == before + 1; }));
    clock->advance(29'999ms);
    passPostedEvents();
    EXPECT_FALSE(call.isFinished());
    clock->advance(1ms);
    (void)failureOfBlob<StorageTimeout>(call);
  }

  const std::vector<Case> transfers = {
      {Storage::kUpload, [&] { return transport->uploadChunk(QStringLiteral("b"), "x", 0, kDocument, kUser); }},
      {Storage::kDownload,
       [&] { return asVoid(transport->downloadChunk(QStringLiteral("b"), 0, kDocument, kUser)); }},
  };
  for (const Case& c : transfers) {
    SCOPED_TRACE(c.operation);
    storage.failNext(Fault{Fault::Kind::hang}, 1, c.operation);
    QFuture<void> call = c.call();
    ASSERT_TRUE(spinUntil([&] { return storage.requests(c.operation) == 1; }));
    clock->advance(30'000ms);
    passPostedEvents();
    EXPECT_FALSE(call.isFinished());
    clock->advance(kChunkTransferStallBound - 30'001ms);
    passPostedEvents();
    EXPECT_FALSE(call.isFinished());
    clock->advance(1ms);
    (void)failureOfBlob<StorageTimeout>(call);
  }
}

// Over HTTP/1.1 a host gets six connections: a call given up that kept its
// exchange would hold one for good, and the seventh would never be sent.
TEST_F(StorageTransportsTest, AGivenUpTransferAbortsItsExchangeSoLaterRequestsStillGoOut) {
  struct Case {
    const char* name;
    std::function<QFuture<void>()> call;
    std::chrono::milliseconds bound;
    std::function<void(QFuture<void>)> givenUp;
  };
  const std::vector<Case> cases = {
      {"the transfer's stall bound",
       [&] { return transport->uploadChunk(QStringLiteral("hung"), "x", 0, kDocument, kUser); },
       kChunkTransferStallBound, [](QFuture<void> call) { (void)failureOfBlob<StorageTimeout>(std::move(call)); }},
      {"the client's call bound", [&] { return client->upload(QStringLiteral("sync_blobs/u1/doc1/hung/1"), "x"); },
       std::chrono::minutes(10),
       [](QFuture<void> call) { (void)failureOfBlob<TimeoutException>(std::move(call)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int round = 1; round <= 8; ++round) {
      SCOPED_TRACE(round);
      const int before = storage.requests(Storage::kUpload);
      storage.failNext(Fault{Fault::Kind::hang}, 1, Storage::kUpload);
      QFuture<void> call = c.call();
      ASSERT_TRUE(spinUntil([&] { return storage.requests(Storage::kUpload) == before + 1; }));
      clock->advance(c.bound);
      c.givenUp(call);
    }
  }
  awaitedBlob(transport->uploadChunk(QStringLiteral("after"), "y", 0, kDocument, kUser));
  EXPECT_EQ(storage.objectBytes(chunkName("after", 0)), "y");
}

}  // namespace
}  // namespace pv
