#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFuture>

#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/account_escrow_transport.h"
#include "cloud/keys/transports/document_fields.h"
#include "core/testing/fake_clock.h"

namespace pv {
namespace {

using ::testing::ElementsAre;
using testsupport::awaited;
using testsupport::spinUntil;

const char* const kBlobFields = "[v,kdfParamsVersion,keyVersion,salt,wrapped,mac,used,createdAt]";

KeyEscrowBlob blobOf(std::int64_t version) {
  return KeyEscrowBlob{1, 2, version, QByteArray(16, char('s' + version % 3)), QByteArray(72, 'w'),
                       QByteArray(32, 'm')};
}

FirestoreFields blobFields(std::int64_t version, FirestoreValue used = false) {
  const KeyEscrowBlob blob = blobOf(version);
  return {{"v", 1},
          {"kdfParamsVersion", 2},
          {"keyVersion", version},
          {"salt", QString::fromLatin1(blob.salt.toBase64())},
          {"wrapped", QString::fromLatin1(blob.wrapped.toBase64())},
          {"mac", QString::fromLatin1(blob.mac.toBase64())},
          {"used", std::move(used)},
          {"createdAt", 1700}};
}

class AccountEscrow : public testsupport::TransportFixture {
 protected:
  std::shared_ptr<FakeClock> fakeClock = std::make_shared<FakeClock>();
  std::shared_ptr<AccountEscrowTransport> escrow = accountEscrowTransportFor(access(), tokenGetter(), fakeClock);

  // Runs the flip to its end, firing each wait; the waits, in order.
  std::vector<std::int64_t> waitsOf(QFuture<bool> flip) {
    std::vector<std::int64_t> waits;
    while (!flip.isFinished()) {
      EXPECT_TRUE(spinUntil([&] { return flip.isFinished() || fakeClock->pendingTimers() > 0; }));
      if (fakeClock->pendingTimers() == 0) continue;
      waits.push_back(fakeClock->nextDue()->count());
      const std::int64_t before = fakeClock->elapsedMs();
      fakeClock->advanceToNextTimer();
      waits.back() = fakeClock->elapsedMs() - before;
    }
    return waits;
  }
  bool usedOf(const std::string& rest) { return *stored(rest)->find("used")->as<bool>(); }
};

TEST_F(AccountEscrow, BlobsAreWrittenWholeWithUsedFalseAndReadBackNewestFirst) {
  for (std::int64_t version = 1; version <= 9; ++version) awaited(escrow->createRecoveryWrappedPrivkey(blobOf(version), 1700, kUid));
  EXPECT_THAT(lastBatch(), ElementsAre(std::string("set recovery_wrapped_privkey/9 ") + kBlobFields));
  EXPECT_EQ(stored("recovery_wrapped_privkey/9"), blobFields(9));

  const QList<AccountPrivkeyRecoveryWire> privkeys = awaited(escrow->fetchRecoveryWrappedPrivkeysNewestFirst(kUid));
  ASSERT_EQ(privkeys.size(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(privkeys[i], (AccountPrivkeyRecoveryWire{blobOf(9 - i), false}));

  awaited(escrow->createRecoveryWrappedAnchor(blobOf(2), 1700, kUid));
  awaited(escrow->createRecoveryWrappedCabinet(blobOf(3), 1700, kUid));
  EXPECT_THAT(awaited(escrow->fetchRecoveryWrappedAnchorsNewestFirst(kUid)), ElementsAre(AccountAnchorRecoveryWire{blobOf(2)}));
  EXPECT_THAT(awaited(escrow->fetchRecoveryWrappedCabinetsNewestFirst(kUid)), ElementsAre(AccountCabinetRecoveryWire{blobOf(3)}));
}

TEST_F(AccountEscrow, TheThreeBlobsLandInOneCommitOrNotAtAll) {
  awaited(escrow->createRecoveryWrappedBlobs(blobOf(1), blobOf(2), blobOf(3), 1700, kUid));
  EXPECT_THAT(lastBatch(), ElementsAre(std::string("set recovery_wrapped_privkey/1 ") + kBlobFields,
                                       std::string("set recovery_wrapped_anchor/2 ") + kBlobFields,
                                       std::string("set recovery_wrapped_cabinet/3 ") + kBlobFields));
  EXPECT_EQ(stored("recovery_wrapped_cabinet/3"), blobFields(3));

  store.removeDocument(under("recovery_wrapped_privkey/1"));
  store.removeDocument(under("recovery_wrapped_anchor/2"));
  store.removeDocument(under("recovery_wrapped_cabinet/3"));
  store.failNext({testing::FakeDocumentStore::Fault::Kind::serverError}, 1, testing::FakeDocumentStore::kCommit);
  const RestTransportFailure failure =
      failureOf([&] { awaited(escrow->createRecoveryWrappedBlobs(blobOf(1), blobOf(2), blobOf(3), 1700, kUid)); });
  EXPECT_EQ(failure.label(), QStringLiteral("RestAccountEscrowTransport.createRecoveryWrappedBlobs"));
  EXPECT_TRUE(storedPaths().empty());
}

TEST_F(AccountEscrow, MalformedBlobsAreLeftOutOfTheNewestFirstList) {
  put("recovery_wrapped_privkey/7", blobFields(7));
  FirestoreFields leadingZero = blobFields(5);
  put("recovery_wrapped_privkey/05", leadingZero);
  FirestoreFields noUsed;
  for (const FirestoreField& field : blobFields(4)) {
    if (field.name != QStringLiteral("used")) noUsed.set(field.name, field.value);
  }
  put("recovery_wrapped_privkey/4", noUsed);
  FirestoreFields badSalt = blobFields(3);
  badSalt.set("salt", "not base64!");
  put("recovery_wrapped_privkey/3", badSalt);
  FirestoreFields textVersion = blobFields(2);
  textVersion.set("v", "1");
  put("recovery_wrapped_privkey/2", textVersion);
  put("recovery_wrapped_privkey/1", blobFields(1, true));

  EXPECT_THAT(awaited(escrow->fetchRecoveryWrappedPrivkeysNewestFirst(kUid)),
              ElementsAre(AccountPrivkeyRecoveryWire{blobOf(7), false}, AccountPrivkeyRecoveryWire{blobOf(1), true}));
}

TEST_F(AccountEscrow, FlipsAreAllOrNothing) {
  put("recovery_wrapped_privkey/3", blobFields(3));
  put("recovery_wrapped_anchor/2", blobFields(2, true));
  put("recovery_wrapped_cabinet/1", blobFields(1));

  // An anchor already used keeps the private key unused.
  EXPECT_FALSE(awaited(escrow->markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(2, 3, kUid)));
  EXPECT_FALSE(usedOf("recovery_wrapped_privkey/3"));
  // A blob that does not exist.
  EXPECT_FALSE(awaited(escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(9, kUid)));
  EXPECT_EQ(store.openTransactions(), 0);

  EXPECT_TRUE(awaited(escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(3, kUid)));
  EXPECT_THAT(lastBatch(), ElementsAre("update recovery_wrapped_privkey/3 [used]"));
  EXPECT_EQ(stored("recovery_wrapped_privkey/3"), blobFields(3, true));
  EXPECT_FALSE(awaited(escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(3, kUid)));

  put("recovery_wrapped_privkey/4", blobFields(4));
  put("recovery_wrapped_anchor/4", blobFields(4));
  EXPECT_TRUE(awaited(escrow->markRecoveryWrappedPrivkeyAnchorAndCabinetUsedIfNotAlready(4, 1, 4, kUid)));
  EXPECT_THAT(lastBatch(), ElementsAre("update recovery_wrapped_privkey/4 [used]",
                                       "update recovery_wrapped_anchor/4 [used]",
                                       "update recovery_wrapped_cabinet/1 [used]"));
  EXPECT_TRUE(usedOf("recovery_wrapped_cabinet/1"));
}

TEST_F(AccountEscrow, AbortedCommitsAreRetriedAfterJitteredWaits) {
  put("recovery_wrapped_privkey/3", blobFields(3));
  fakeClock->setUniform(0.5);
  store.abortNextCommits(3);
  // 15 ms plus the jitter below 45 × the attempt.
  EXPECT_EQ(waitsOf(escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(3, kUid)),
            (std::vector<std::int64_t>{37, 60, 82}));
  EXPECT_TRUE(usedOf("recovery_wrapped_privkey/3"));

  put("recovery_wrapped_privkey/4", blobFields(4));
  fakeClock->setUniform(0.999);
  store.abortNextCommits(5);
  QFuture<bool> exhausted = escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(4, kUid);
  EXPECT_EQ(waitsOf(exhausted), (std::vector<std::int64_t>{59, 104, 149, 194, 239}));
  EXPECT_FALSE(exhausted.result());
  EXPECT_FALSE(usedOf("recovery_wrapped_privkey/4"));
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kBeginTransaction), 4 + 5);
}

TEST_F(AccountEscrow, TwoRecoveriesRacingOnOneBlobEndWithExactlyOneTrue) {
  put("recovery_wrapped_privkey/3", blobFields(3));
  put("recovery_wrapped_anchor/3", blobFields(3));
  QFuture<bool> first = escrow->markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(3, 3, kUid);
  QFuture<bool> second = escrow->markRecoveryWrappedPrivkeyAndAnchorUsedIfNotAlready(3, 3, kUid);
  ASSERT_TRUE(spinUntil([&] {
    if (fakeClock->pendingTimers() > 0) fakeClock->advanceToNextTimer();
    return first.isFinished() && second.isFinished();
  }));
  EXPECT_NE(first.result(), second.result());
  EXPECT_TRUE(usedOf("recovery_wrapped_privkey/3"));
  EXPECT_TRUE(usedOf("recovery_wrapped_anchor/3"));
}

TEST_F(AccountEscrow, AStoreFailureOfAFlipIsFalse) {
  put("recovery_wrapped_privkey/3", blobFields(3));
  for (const char* operation : {testing::FakeDocumentStore::kBeginTransaction, testing::FakeDocumentStore::kBatchGet,
                                testing::FakeDocumentStore::kCommit}) {
    SCOPED_TRACE(operation);
    store.failNext({testing::FakeDocumentStore::Fault::Kind::serverError}, 1, operation);
    EXPECT_FALSE(awaited(escrow->markRecoveryWrappedPrivkeyUsedIfNotAlready(3, kUid)));
    EXPECT_FALSE(usedOf("recovery_wrapped_privkey/3"));
  }
}

TEST_F(AccountEscrow, KeysAtAVersion) {
  const QByteArray sealed(80, 'k');
  put("wrapped_privkeys/dev1/versions/2", {{"deviceId", "dev1"},
                                           {"accountKeyVersion", 2},
                                           {"sealed", QString::fromLatin1(sealed.toBase64())},
                                           {"createdAt", 5}});
  EXPECT_EQ(awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(2, QStringLiteral("dev1"), kUid)),
            (WrappedAccountPrivkeyWire{2, sealed, std::nullopt, std::nullopt}));
  EXPECT_EQ(awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(3, QStringLiteral("dev1"), kUid)), std::nullopt);
  put("wrapped_privkeys/dev1/versions/4", {{"accountKeyVersion", 4}, {"sealed", "%%"}});
  EXPECT_THROW(awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(4, QStringLiteral("dev1"), kUid)),
               CloudDocumentShapeError);

  const QByteArray publicKey(32, 'p');
  const FirestoreFields key{{"escrowPublicKey", QString::fromLatin1(publicKey.toBase64())},
                            {"accountKeyVersion", 6},
                            {"createdAt", 5},
                            {"signerDeviceId", "dev1"},
                            {"provenanceSig", "c2ln"}};
  put("escrowPublicKey/7", key);
  put("escrowPublicKey/5", {{"escrowPublicKey", "AAAA"}, {"accountKeyVersion", 5}});
  const AccountEscrowPublicKeyWire atSeven{publicKey, 6, QStringLiteral("dev1"), QStringLiteral("c2ln"), std::nullopt};
  EXPECT_EQ(awaited(escrow->fetchEscrowPublicKeyAtVersion(7, kUid)), atSeven);
  AccountEscrowPublicKeyWire probed = atSeven;
  probed.idVersion = 7;  // inconsistent with accountKeyVersion 6, for the caller to see
  EXPECT_EQ(awaited(escrow->probeNewestEscrowPublicKey(kUid)), probed);
  EXPECT_EQ(awaited(escrow->fetchEscrowPublicKeyAtVersion(8, kUid)), std::nullopt);
}

TEST_F(AccountEscrow, DekEscrowsAreReadLeniently) {
  const QByteArray sealed(60, 'd');
  const QByteArray mac(32, 'm');
  put("documents/doc1/dek_escrow/1", {{"dekVersion", 1},
                                      {"documentUid", "doc1"},
                                      {"sealed", QString::fromLatin1(sealed.toBase64())},
                                      {"anchorMac", QString::fromLatin1(mac.toBase64())},
                                      {"anchorKeyVersion", 2.0},
                                      {"createdAt", 5}});
  put("documents/doc1/dek_escrow/2", {{"dekVersion", "2"}, {"sealed", 7}, {"anchorMac", "not base64!"}});
  EXPECT_EQ(awaited(escrow->fetchDekEscrowAtVersion(1, QStringLiteral("doc1"), kUid)),
            (AccountDekEscrowWire{1, sealed, mac, 2}));
  EXPECT_EQ(awaited(escrow->fetchDekEscrowAtVersion(2, QStringLiteral("doc1"), kUid)), AccountDekEscrowWire{});
  EXPECT_EQ(awaited(escrow->fetchDekEscrowAtVersion(3, QStringLiteral("doc1"), kUid)), std::nullopt);
}

TEST_F(AccountEscrow, StoreFailuresCarryTheOperation) {
  store.revokeTokens("u1");
  const RestTransportFailure failure = failureOf([&] { awaited(escrow->fetchRecoveryWrappedAnchorsNewestFirst(kUid)); });
  EXPECT_EQ(failure.label(), QStringLiteral("RestAccountEscrowTransport.fetchRecoveryWrappedAnchorsNewestFirst"));
  EXPECT_EQ(failure.kind(), FirestoreFailureKind::unauthenticated);
}

}  // namespace
}  // namespace pv
