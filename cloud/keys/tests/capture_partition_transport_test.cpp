#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/document_fields.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::awaited;

const std::string kRecord = "documents/doc1/meta/capture_partition";
std::string escrowAt(int version) { return "documents/doc1/partitions/p1/spk_escrow/" + std::to_string(version); }

SpkEscrowWire escrowOf(std::int64_t version) {
  return SpkEscrowWire{version,          QStringLiteral("p1"),  QByteArray(80, 's'), 1700,
                       QStringLiteral("dev-a"), QByteArray(64, 'g'), std::nullopt,        std::nullopt,
                       std::nullopt};
}

class CapturePartitions : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<CapturePartitionTransport> partitions = capturePartitionTransportFor(access(), tokenGetter());

  CapturePartitionGenesisBatchResult genesis(const SpkEscrowWire& escrow) {
    return awaited(partitions->writeGenesisBatch(1600, QStringLiteral("doc1"), escrow, QStringLiteral("p1"), kUid));
  }
  std::optional<SpkEscrowWire> fetch(int version) {
    return awaited(partitions->fetchSpkEscrow(QStringLiteral("doc1"), QStringLiteral("p1"), kUid, version));
  }
};

TEST_F(CapturePartitions, GenesisCreatesTheRecordAndVersionOneOnce) {
  SpkEscrowWire first = escrowOf(1);
  first.grantees = QList<SpkEscrowGrantee>{};
  EXPECT_EQ(genesis(first), CapturePartitionGenesisBatchResult::won);
  EXPECT_THAT(lastBatch(),
              ElementsAre("create " + kRecord + " [partitionId,createdAt]",
                          "create " + escrowAt(1) + " [spkVersion,partitionId,sealed,createdAt,signerDeviceId,provenanceSig,grantees]"));
  EXPECT_EQ(stored(kRecord), (FirestoreFields{{"partitionId", "p1"}, {"createdAt", 1600}}));
  EXPECT_EQ(stored(escrowAt(1))->find("grantees")->as<FirestoreList>()->size(), 0U);
  EXPECT_EQ(fetch(1), first);
  EXPECT_EQ(awaited(partitions->fetchCapturePartition(QStringLiteral("doc1"), kUid)),
            CapturePartitionRecord{QStringLiteral("p1")});

  // A second genesis, or another device's, is refused by the store.
  SpkEscrowWire other = escrowOf(1);
  other.signerDeviceId = QStringLiteral("dev-b");
  EXPECT_EQ(genesis(other), CapturePartitionGenesisBatchResult::lost);
  EXPECT_EQ(fetch(1), first);
}

TEST_F(CapturePartitions, RotationsWriteEachVersionOnce) {
  SpkEscrowWire second = escrowOf(2);
  second.anchorMac = QByteArray(32, 'm');
  second.anchorKeyVersion = 3;
  second.grantees = QList<SpkEscrowGrantee>{{QStringLiteral("g1"), QByteArray(32, 'k'), QString()},
                                            {QStringLiteral("g2"), QByteArray(32, 'l'), QStringLiteral("Scanner")}};
  EXPECT_EQ(awaited(partitions->writeRotatedEscrow(QStringLiteral("doc1"), second, kUid)),
            RotatedEscrowWriteResult::written);
  EXPECT_THAT(lastBatch(), ElementsAre("create " + escrowAt(2) +
                                       " [spkVersion,partitionId,sealed,createdAt,signerDeviceId,provenanceSig,"
                                       "anchorMac,anchorKeyVersion,grantees]"));
  EXPECT_EQ(fetch(2), second);
  EXPECT_EQ(awaited(partitions->writeRotatedEscrow(QStringLiteral("doc1"), escrowOf(2), kUid)),
            RotatedEscrowWriteResult::lost);
  EXPECT_EQ(fetch(2), second);
  // No anchor MAC and no grantee list: neither field is written.
  EXPECT_EQ(awaited(partitions->writeRotatedEscrow(QStringLiteral("doc1"), escrowOf(3), kUid)),
            RotatedEscrowWriteResult::written);
  EXPECT_THAT(lastBatch(), ElementsAre("create " + escrowAt(3) +
                                       " [spkVersion,partitionId,sealed,createdAt,signerDeviceId,provenanceSig]"));
  EXPECT_EQ(fetch(3), escrowOf(3));
  EXPECT_EQ(fetch(4), std::nullopt);
}

TEST_F(CapturePartitions, AnyFailureOfAWriteIsLost) {
  store.failNext({testing::FakeDocumentStore::Fault::Kind::drop}, 1, testing::FakeDocumentStore::kCommit);
  EXPECT_EQ(genesis(escrowOf(1)), CapturePartitionGenesisBatchResult::lost);
  EXPECT_TRUE(storedPaths().empty());
  token.clear();
  EXPECT_EQ(awaited(partitions->writeRotatedEscrow(QStringLiteral("doc1"), escrowOf(2), kUid)),
            RotatedEscrowWriteResult::lost);
  const RestTransportFailure failure = failureOf([&] { (void)fetch(1); });
  EXPECT_EQ(failure.label(), QStringLiteral("RestCapturePartitionTransport.fetchSpkEscrow"));
}

TEST_F(CapturePartitions, EscrowsAreReadStrictly) {
  const FirestoreFields good = spkEscrowToMap(escrowOf(3));
  FirestoreFields fractional = good;
  fractional.set("spkVersion", 3.0);
  fractional.set("createdAt", 1700.9);
  fractional.set("grantees", FirestoreList{FirestoreFields{{"granteeUid", "g1"}, {"granteeDevicePubKey", "a2V5"}}});
  put(escrowAt(3), fractional);
  SpkEscrowWire expected = escrowOf(3);
  expected.grantees = QList<SpkEscrowGrantee>{{QStringLiteral("g1"), QByteArray("key"), QString()}};
  EXPECT_EQ(fetch(3), expected);

  struct Case {
    const char* name;
    const char* field;
    FirestoreValue value;
    const char* error;
  };
  const Case cases[] = {
      {"text version", "spkVersion", "3", "spkVersion: must be a number"},
      {"sealed not base64", "sealed", "%%", "sealed: is not valid Base64"},
      {"mac not text", "anchorMac", 5, "anchorMac: must be Base64 text"},
      {"grantees not a list", "grantees", "g1", "grantees: must be an array"},
      {"grantee not a map", "grantees", FirestoreList{"g1"}, "a grantee entry is not an object"},
      {"grantee label mistyped", "grantees",
       FirestoreList{FirestoreFields{{"granteeUid", "g1"}, {"granteeDevicePubKey", "a2V5"}, {"label", 4}}},
       "a grantee entry has a mistyped field"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirestoreFields fields = good;
    fields.set(QString::fromLatin1(c.field), c.value);
    put(escrowAt(3), fields);
    try {
      (void)fetch(3);
      ADD_FAILURE() << "read";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }

  // A record without createdAt fails, though the time is not returned.
  put(kRecord, {{"partitionId", "p1"}});
  EXPECT_THROW((void)awaited(partitions->fetchCapturePartition(QStringLiteral("doc1"), kUid)), CloudDocumentShapeError);
  EXPECT_EQ(awaited(partitions->fetchCapturePartition(QStringLiteral("doc2"), kUid)), std::nullopt);
}

}  // namespace
}  // namespace pv
