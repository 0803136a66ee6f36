#include "cloud/blobs/capture_partition_genesis.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/blobs/tests/capture_computers.h"
#include "cloud/keys/codec/account_keys.h"
#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/document_binding.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/crypto/sodium_library.h"
#include "database/database.h"
#include "database/engine/state_error.h"
#include "core/future_watch.h"

namespace pv {
namespace {

using Fault = testing::FakeDocumentStore::Fault;
using Reason = CapturePartitionDiagnosisReason;

using testsupport::as;
using testsupport::await;
using testsupport::Computer;
using testsupport::FailingKthWrite;
using testsupport::kDoc;
using testsupport::kUser;
using testsupport::Without;

// The partition transport with scripted rotated-escrow writes: refused
// without writing, written with the reply lost, or preceded by a rival's.
class ScriptedPartitions final : public CapturePartitionTransport {
 public:
  explicit ScriptedPartitions(std::shared_ptr<const CapturePartitionTransport> inner) : inner_(std::move(inner)) {}
  [[nodiscard]] QFuture<CapturePartitionGenesisBatchResult> writeGenesisBatch(std::int64_t at, const QString& d,
                                                                             const SpkEscrowWire& e, const QString& p,
                                                                             const QString& u) const override {
    return inner_->writeGenesisBatch(at, d, e, p, u);
  }
  [[nodiscard]] QFuture<RotatedEscrowWriteResult> writeRotatedEscrow(const QString& d, const SpkEscrowWire& e,
                                                                    const QString& u) const override {
    ++*writes;
    if (*refuseWithoutWriting > 0) {
      --*refuseWithoutWriting;
      return QtFuture::makeReadyFuture(RotatedEscrowWriteResult::lost);
    }
    if (*rival) (*rival)(e.spkVersion);
    QFuture<RotatedEscrowWriteResult> written = inner_->writeRotatedEscrow(d, e, u);
    if (!*loseReply) return written;
    return thenOn(QCoreApplication::instance(), written, [](RotatedEscrowWriteResult) { return RotatedEscrowWriteResult::lost; });
  }
  [[nodiscard]] QFuture<std::optional<SpkEscrowWire>> fetchSpkEscrow(const QString& d, const QString& p,
                                                                    const QString& u, std::int64_t v) const override {
    return inner_->fetchSpkEscrow(d, p, u, v);
  }
  [[nodiscard]] QFuture<std::optional<CapturePartitionRecord>> fetchCapturePartition(const QString& d,
                                                                                     const QString& u) const override {
    return inner_->fetchCapturePartition(d, u);
  }

  std::shared_ptr<int> writes = std::make_shared<int>(0);
  std::shared_ptr<int> refuseWithoutWriting = std::make_shared<int>(0);
  std::shared_ptr<bool> loseReply = std::make_shared<bool>(false);
  std::shared_ptr<std::function<void(std::int64_t)>> rival = std::make_shared<std::function<void(std::int64_t)>>();

 private:
  std::shared_ptr<const CapturePartitionTransport> inner_;
};

// One owner computer: its own keychain, document file and device keys,
// signed in to the shared account on the shared store.
class CapturePartitionGenesisTest : public testsupport::CaptureComputers {
 protected:
  // Escrow `version` of partition p1 holding `spk`, signed by `signer`,
  // with the v3 MAC over an empty list unless told otherwise.
  struct EscrowOf {
    std::int64_t version = 1;
    char spk = 'k';
    const KeyPair* signer = nullptr;
    QString signerId;
    bool mac = true;
    bool list = true;
    bool badMac = false;
    bool badSignature = false;
    const KeyPair* sealedTo = nullptr;
  };
  [[nodiscard]] SpkEscrowWire escrow(const EscrowOf& of) const {
    const SecretBytes spk = SecretBytes::copyOf(QByteArray(32, of.spk));
    const SpkAccountEscrow sealed = wrapSpkToAccount(*sodium, kDoc, (of.sealedTo ? *of.sealedTo : account).publicKey,
                                                     kP1, spk, of.version, kUser);
    SpkEscrowWire wire{of.version, kP1, sealed.sealed, 1700, of.signerId, {}, std::nullopt, std::nullopt, std::nullopt};
    wire.provenanceSig = signSpkEscrowProvenance(*sodium, sealed, of.signerId, of.signer->secretKey).signature;
    if (of.badSignature) wire.provenanceSig[0] = static_cast<char>(wire.provenanceSig[0] ^ 1);
    if (of.list) wire.grantees = QList<SpkEscrowGrantee>{};
    if (of.mac) {
      wire.anchorKeyVersion = 1;
      wire.anchorMac = of.list ? mintSpkEscrowAnchorMacV3(*sodium, 1, kDoc, {}, anchor, kP1, sealed.sealed, of.version,
                                                          kUser)
                               : QByteArray(32, 'm');
      if (of.badMac) (*wire.anchorMac)[0] = static_cast<char>((*wire.anchorMac)[0] ^ 1);
    }
    return wire;
  }
  void putRecord() {
    put("documents/doc1/meta/capture_partition", FirestoreFields{{"partitionId", kP1}, {"createdAt", 1700}});
  }
  void putEscrow(const SpkEscrowWire& wire) {
    put("documents/doc1/partitions/p1/spk_escrow/" + std::to_string(wire.spkVersion), spkEscrowToMap(wire));
  }
  [[nodiscard]] const KeyPair& signOf(const Computer& computer) const { return *computer.sign; }

  static inline const QString kP1 = QStringLiteral("p1");
};

TEST_F(CapturePartitionGenesisTest, PreconditionsAreCheckedInOrderBeforeThePartitionIsRead) {
  Computer c{QStringLiteral("devC"), sodium, transport, ring, clock};
  c.setUp(account, anchor, dek, Without::dek);
  // Each case breaks one more precondition, from the last checked.
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    CapturePartitionPrecondition expected;
  };
  const std::vector<Case> cases = {
      {"no DEK held", [] {}, CapturePartitionPrecondition::dekNotHeld},
      {"not active in the ring", [&] { await(ring->revokeDevice(c.id, kUser)); },
       CapturePartitionPrecondition::deviceNotActive},
      {"the binding does not match", [&] { await(DocumentBinding(c.faulty).clearFileSide(*c.db, kDoc)); },
       CapturePartitionPrecondition::documentBindingMismatch},
      {"another document", [&] { await(c.db->setSetting(QStringLiteral("sync.documentUid"), QStringLiteral("doc2"))); },
       CapturePartitionPrecondition::documentNotSyncEnabled},
  };
  putRecord();
  putEscrow(escrow({1, 'k', a.sign.get(), a.id}));
  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.name);
    c0.breakIt();
    EXPECT_EQ(as<CapturePartitionPreconditionFailed>(c.start()).precondition, c0.expected);
  }
  EXPECT_EQ(await(c.keys->knownPartitionIds(kUser, kDoc)), QStringList());
  EXPECT_TRUE(c.keyAt(kP1, 1).isEmpty());
}

TEST_F(CapturePartitionGenesisTest, TheFirstComputerMintsAndTheSecondAdoptsTheSameKey) {
  const CapturePartitionMinted minted = as<CapturePartitionMinted>(a.start());
  EXPECT_EQ(minted.keyVersion, 1);
  EXPECT_EQ(minted.partitionId.size(), 32);
  EXPECT_EQ(await(a.keys->readAttemptingPartitionId(kUser, kDoc)), std::nullopt);
  EXPECT_EQ(await(a.keys->knownPartitionIds(kUser, kDoc)), QStringList{minted.partitionId});
  EXPECT_TRUE(await(a.trusted->isTrusted(kUser, a.id, a.sign->publicKey)));

  const CapturePartitionAdopted adopted = as<CapturePartitionAdopted>(b.start());
  EXPECT_EQ(adopted.partitionId, minted.partitionId);
  EXPECT_EQ(adopted.keyVersion, 1);
  EXPECT_EQ(b.keyAt(minted.partitionId, 1), a.keyAt(minted.partitionId, 1));
  EXPECT_EQ(b.keyAt(minted.partitionId, 1).size(), 32);
  EXPECT_EQ(await(b.keys->knownPartitionIds(kUser, kDoc)), QStringList{minted.partitionId});

  // Both read the verified, empty grantee list; a second start adopts.
  for (const Computer* computer : {&a, &b}) {
    const CapturerListVerified list =
        as<CapturerListVerified>(await(computer->service().adoptAndReadVerifiedList(computer->id, kDoc, kUser)));
    EXPECT_EQ(list.keyVersion, 1);
    EXPECT_TRUE(list.grantees.isEmpty());
  }
}

TEST_F(CapturePartitionGenesisTest, TwoComputersMintingAtOnceEndWithOneWinner) {
  QFuture<CapturePartitionStartResult> first = a.startLater();
  QFuture<CapturePartitionStartResult> second = b.startLater();
  const CapturePartitionStartResult fromA = await(first);
  const CapturePartitionStartResult fromB = await(second);
  const bool aWon = std::holds_alternative<CapturePartitionMinted>(fromA);
  const CapturePartitionStartResult& winner = aWon ? fromA : fromB;
  const CapturePartitionStartResult& loser = aWon ? fromB : fromA;
  const QString partitionId = as<CapturePartitionMinted>(winner).partitionId;
  EXPECT_EQ(as<CapturePartitionAdopted>(loser).partitionId, partitionId);
  EXPECT_EQ(a.keyAt(partitionId, 1), b.keyAt(partitionId, 1));
  EXPECT_EQ(await(transport->fetchCapturePartition(kDoc, kUser))->partitionId, partitionId);
  for (const Computer* computer : {&a, &b}) {
    EXPECT_EQ(await(computer->keys->readAttemptingPartitionId(kUser, kDoc)), std::nullopt);
    EXPECT_EQ(await(computer->keys->knownPartitionIds(kUser, kDoc)), QStringList{partitionId});
  }
}

TEST_F(CapturePartitionGenesisTest, AnInterruptedMintResumesWithTheSamePartitionAndKey) {
  struct Case {
    const char* name;
    QString item;  // contained in the name of the keychain write that fails
    int kth;
    bool landed;   // the genesis batch went out before it
    bool trusted;  // this device's signing key was trusted before it
  };
  const std::vector<Case> cases = {
      {"storing the anchor MAC of version 1", QStringLiteral(".v1.mac"), 1, false, false},
      {"trusting this device after the batch", QString::fromLatin1(kTrustedDevicesItem), 1, true, false},
      {"forgetting the attempt", QStringLiteral("pv_sync.spk_attempting_partition_id"), 2, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Computer fresh{QStringLiteral("devF"), sodium, transport, ring, clock};
    fresh.setUp(account, anchor, dek);
    store.removeDocument(under("documents/doc1/meta/capture_partition"));
    for (const std::string& path : storedPaths()) {
      if (path.find("/spk_escrow/") != std::string::npos) store.removeDocument(path);
    }
    fresh.faulty->failAt(c.item, c.kth);
    EXPECT_ANY_THROW((void)fresh.start());
    fresh.faulty->failAt(QString(), 0);
    const std::optional<QString> candidate = await(fresh.keys->readAttemptingPartitionId(kUser, kDoc));
    ASSERT_TRUE(candidate.has_value());
    const QByteArray key = fresh.keyAt(*candidate, 1);
    EXPECT_EQ(stored("documents/doc1/meta/capture_partition").has_value(), c.landed);

    const CapturePartitionStartResult resumed = fresh.start();
    if (c.landed) {
      EXPECT_EQ(as<CapturePartitionAdopted>(resumed).partitionId, *candidate);
    } else {
      EXPECT_EQ(as<CapturePartitionMinted>(resumed).partitionId, *candidate);
    }
    EXPECT_EQ(fresh.keyAt(*candidate, 1), key);
    EXPECT_EQ(await(transport->fetchCapturePartition(kDoc, kUser))->partitionId, *candidate);
    EXPECT_EQ(await(fresh.keys->readAttemptingPartitionId(kUser, kDoc)), std::nullopt);
    // A landed batch is adopted at once from its record, without the trust.
    EXPECT_EQ(await(fresh.trusted->isTrusted(kUser, fresh.id, fresh.sign->publicKey)), !c.landed || c.trusted);
  }
}

TEST_F(CapturePartitionGenesisTest, AdoptionChecksEveryEscrowVersion) {
  const KeyPair stranger = sodium->signKeyPair();
  const KeyPair otherAccount = sodium->boxKeyPair();
  const KeyPair& signerA = *a.sign;
  struct Case {
    const char* name;
    std::vector<EscrowOf> escrows;
    std::variant<std::int64_t, Reason> expected;  // the adopted head, or the diagnosis
    QString detail = {};
    bool forgedSeen = false;
  };
  const std::vector<Case> cases = {
      {"one anchored version", {{1, 'k', &signerA, a.id}}, std::int64_t{1}},
      {"versions 1, 2 and 4: the gap ends the scan at 2",
       {{1, 'k', &signerA, a.id}, {2, 'l', &signerA, a.id}, {4, 'n', &signerA, a.id}},
       std::int64_t{2}},
      {"a forged MAC on the head", {{1, 'k', &signerA, a.id}, {2, 'l', &signerA, a.id, true, true, true}},
       Reason::forged, a.id, true},
      {"a forged MAC below a good head", {{1, 'k', &signerA, a.id, true, true, true}, {2, 'l', &signerA, a.id}},
       std::int64_t{2}},
      {"a signature not the signer's", {{1, 'k', &signerA, a.id, false, false, false, true}}, Reason::forged,
       a.id, true},
      {"an untrusted signer without a MAC", {{1, 'k', &stranger, QStringLiteral("devX"), false, false}},
       Reason::unanchored, QStringLiteral("devX")},
      {"an untrusted signer vouched for by the MAC", {{1, 'k', &stranger, QStringLiteral("devX")}}, Reason::signerNotActive,
       QStringLiteral("devX")},
      {"sealed to another account", {{1, 'k', &signerA, a.id, true, true, false, false, &otherAccount}},
       Reason::quarantined, a.id},
      {"a record without escrow", {}, Reason::escrowMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : storedPaths()) {
      if (path.find("/spk_escrow/") != std::string::npos) store.removeDocument(path);
    }
    Computer fresh{QStringLiteral("devB2"), sodium, transport, ring, clock};
    fresh.setUp(account, anchor, dek);
    fresh.trust(a);
    putRecord();
    for (const EscrowOf& of : c.escrows) putEscrow(escrow(of));
    const CapturePartitionStartResult result = fresh.start();
    if (const auto* head = std::get_if<std::int64_t>(&c.expected)) {
      EXPECT_EQ(as<CapturePartitionAdopted>(result).keyVersion, *head);
      EXPECT_EQ(await(fresh.keys->readHeadVersion(kUser, kDoc, kP1)), *head);
    } else {
      const CapturePartitionDiagnosis& said = as<CapturePartitionDiagnosis>(result);
      EXPECT_EQ(said.reason, std::get<Reason>(c.expected));
      if (!c.detail.isEmpty()) {
        EXPECT_EQ(said.detail, c.detail);
      }
      EXPECT_EQ(said.forgedVersionSeen, c.forgedSeen);
    }
  }
}

TEST_F(CapturePartitionGenesisTest, ARevokedSignerIsDistrustedAndItsVersionNotAdopted) {
  await(ring->revokeDevice(a.id, kUser));
  putRecord();
  putEscrow(escrow({1, 'k', a.sign.get(), a.id}));
  const CapturePartitionDiagnosis said = as<CapturePartitionDiagnosis>(b.start());
  EXPECT_EQ(said.reason, Reason::signerNotActive);
  EXPECT_EQ(said.detail, a.id);
  EXPECT_FALSE(await(b.trusted->isTrusted(kUser, a.id, a.sign->publicKey)));
  EXPECT_TRUE(b.keyAt(kP1, 1).isEmpty());
}

TEST_F(CapturePartitionGenesisTest, ACloudBehindThisComputerIsARollback) {
  putRecord();
  putEscrow(escrow({1, 'k', a.sign.get(), a.id}));
  putEscrow(escrow({2, 'l', a.sign.get(), a.id}));
  EXPECT_EQ(as<CapturePartitionAdopted>(b.start()).keyVersion, 2);

  // The cloud loses version 2.
  store.removeDocument(under("documents/doc1/partitions/p1/spk_escrow/2"));
  const CapturePartitionDiagnosis behind = as<CapturePartitionDiagnosis>(b.start());
  EXPECT_EQ(behind.reason, Reason::serverRollback);
  EXPECT_EQ(behind.detail, std::nullopt);

  // The cloud loses the whole partition: no new one is minted over it.
  store.removeDocument(under("documents/doc1/meta/capture_partition"));
  EXPECT_EQ(as<CapturePartitionDiagnosis>(b.start()).reason, Reason::serverRollback);
  EXPECT_FALSE(stored("documents/doc1/meta/capture_partition").has_value());
}

TEST_F(CapturePartitionGenesisTest, MissingKeysAreStateErrors) {
  struct Case {
    const char* name;
    Without without;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"no account key", Without::accountKey,
       "CapturePartitionGenesisService: device devC is active but holds no account privkey (u1)"},
      {"no anchor key", Without::anchorKey,
       "CapturePartitionGenesisService: device devC is active but holds no K_anchor (u1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Computer lacking{QStringLiteral("devC"), sodium, transport, ring, clock};
    lacking.setUp(account, anchor, dek, c.without);
    try {
      (void)lacking.start();
      ADD_FAILURE() << "no error";
    } catch (const StateError& error) {
      EXPECT_EQ(error.what(), c.text);
    }
    EXPECT_FALSE(stored("documents/doc1/meta/capture_partition").has_value());
  }
}

class CaptureRotationTest : public CapturePartitionGenesisTest {
 protected:
  CaptureRotationTest() {
    partitionId = as<CapturePartitionMinted>(a.start()).partitionId;
    EXPECT_EQ(as<CapturePartitionAdopted>(b.start()).keyVersion, 1);
  }
  [[nodiscard]] std::optional<SpkEscrowWire> cloudAt(std::int64_t version) const {
    return await(transport->fetchSpkEscrow(kDoc, partitionId, kUser, version));
  }
  QString partitionId;
};

TEST_F(CaptureRotationTest, TwoComputersRotatingAtOnceWriteSuccessiveVersions) {
  QFuture<CaptureRotationWriteResult> fromA = a.rotateLater(a.change(partitionId));
  QFuture<CaptureRotationWriteResult> fromB = b.rotateLater(b.change(partitionId));
  const CaptureRotationWriteResult first = await(fromA);
  const CaptureRotationWriteResult second = await(fromB);
  EXPECT_EQ(first.outcome, CaptureRotationOutcome::written);
  EXPECT_EQ(second.outcome, CaptureRotationOutcome::written);
  EXPECT_EQ(std::set<std::int64_t>({*first.keyVersion, *second.keyVersion}), std::set<std::int64_t>({2, 3}));
  EXPECT_NE(cloudAt(2)->signerDeviceId, cloudAt(3)->signerDeviceId);
  EXPECT_EQ(cloudAt(4), std::nullopt);
  // Each computer ends holding both versions and adopts head 3.
  for (const Computer* computer : {&a, &b}) {
    EXPECT_EQ(as<CapturePartitionAdopted>(computer->start()).keyVersion, 3);
    EXPECT_EQ(computer->marker(partitionId), std::nullopt);
  }
  EXPECT_EQ(a.keyAt(partitionId, 2), b.keyAt(partitionId, 2));
  EXPECT_EQ(a.keyAt(partitionId, 3), b.keyAt(partitionId, 3));
}

TEST_F(CaptureRotationTest, LosingEveryVersionToAnotherComputerEndsAfterAFewRestarts) {
  auto scripted = std::make_shared<ScriptedPartitions>(transport);
  a.transport = scripted;
  // Before each of this computer's writes, the other computer writes that version.
  *scripted->rival = [&](std::int64_t version) {
    SpkEscrowWire wire = escrow({version, static_cast<char>('a' + version), b.sign.get(), b.id});
    wire.partitionId = partitionId;
    const SecretBytes spk = SecretBytes::copyOf(QByteArray(32, static_cast<char>('a' + version)));
    const SpkAccountEscrow sealed = wrapSpkToAccount(*sodium, kDoc, account.publicKey, partitionId, spk, version, kUser);
    wire.sealed = sealed.sealed;
    wire.provenanceSig = signSpkEscrowProvenance(*sodium, sealed, b.id, b.sign->secretKey).signature;
    wire.anchorMac = mintSpkEscrowAnchorMacV3(*sodium, 1, kDoc, {}, anchor, partitionId, sealed.sealed, version, kUser);
    put("documents/doc1/partitions/" + partitionId.toStdString() + "/spk_escrow/" + std::to_string(version),
        spkEscrowToMap(wire));
  };
  const CaptureRotationWriteResult result = a.rotate(a.change(partitionId));
  EXPECT_EQ(result.outcome, CaptureRotationOutcome::lostResumable);
  EXPECT_EQ(*scripted->writes, 1 + kMaxCaptureRotationRestarts);
  // Each lost version was adopted; the last one too.
  EXPECT_EQ(await(a.keys->readHeadVersion(kUser, kDoc, partitionId)), 2 + kMaxCaptureRotationRestarts);
  EXPECT_EQ(cloudAt(2 + kMaxCaptureRotationRestarts)->signerDeviceId, b.id);
}

TEST_F(CaptureRotationTest, ARefusedWriteIsReadBackBeforeItCounts) {
  auto scripted = std::make_shared<ScriptedPartitions>(transport);
  a.transport = scripted;

  // Nothing lands four times: the keyed marker stays, and the next call
  // writes that same version with the same key.
  *scripted->refuseWithoutWriting = kCaptureEscrowWriteReads;
  EXPECT_EQ(a.rotate(a.change(partitionId)).outcome, CaptureRotationOutcome::lostResumable);
  EXPECT_EQ(*scripted->writes, kCaptureEscrowWriteReads);
  const std::optional<PendingCaptureRotation> keyed = a.marker(partitionId);
  ASSERT_TRUE(keyed.has_value());
  EXPECT_EQ(keyed->phase, PendingCaptureRotationPhase::keyed);
  EXPECT_EQ(keyed->spkVersion, 2);
  const CaptureRotationWriteResult resumed = a.rotate(a.change(partitionId));
  EXPECT_EQ(resumed.outcome, CaptureRotationOutcome::written);
  EXPECT_EQ(resumed.keyVersion, 2);
  EXPECT_EQ(a.keyAt(partitionId, 2), keyed->spk->view().toByteArray());
  EXPECT_EQ(cloudAt(2)->sealed, *keyed->sealed);

  // The write lands but its reply is lost: the version read back is ours.
  *scripted->loseReply = true;
  const CaptureRotationWriteResult landed = a.rotate(a.change(partitionId));
  EXPECT_EQ(landed.outcome, CaptureRotationOutcome::written);
  EXPECT_EQ(landed.keyVersion, 3);
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(as<CapturePartitionAdopted>(b.start()).keyVersion, 3);
}

TEST_F(CaptureRotationTest, RefusalsComeBeforeAnyKeyIsMinted) {
  const auto json = [](const char* text) { return std::make_shared<const OrderedJson>(OrderedJson::parse(text)); };
  const auto phased = [&](PendingCaptureRotationReason reason, std::shared_ptr<const OrderedJson> request) {
    PendingCaptureRotation marker;
    marker.reason = reason;
    marker.phase = PendingCaptureRotationPhase::keyed;
    marker.spkVersion = 2;
    marker.spk = std::make_shared<const SecretBytes>(SecretBytes::copyOf(QByteArray(32, 'z')));
    marker.sealed = QByteArray(80, 's');
    marker.provenanceSig = QByteArray(64, 'g');
    marker.signerDeviceId = a.id;
    marker.createdAtMillis = 1;
    marker.reissueRequest = std::move(request);
    marker.grantees = QList<SpkEscrowGrantee>{};
    await(a.keys->writePendingRevokeRotation(kUser, kDoc, partitionId, marker));
  };
  CaptureRotationRequest another = a.change(partitionId);
  another.matchesCurrentAttempt = [](const OrderedJson& request) { return request.value("device", "") == "phone-2"; };

  phased(PendingCaptureRotationReason::capturerRevoke, nullptr);
  EXPECT_EQ(a.rotate(a.change(partitionId)).outcome, CaptureRotationOutcome::busyOtherRotationInFlight);
  EXPECT_EQ(await(a.service().pruneRevokedSignersAndRotate(a.id, kDoc, {b.id}, partitionId, kUser)).outcome,
            CapturePartitionRevokePruneOutcome::busy);

  phased(PendingCaptureRotationReason::capturerApprove, json(R"({"device":"phone-1"})"));
  const CaptureRotationWriteResult busy = a.rotate(another);
  EXPECT_EQ(busy.outcome, CaptureRotationOutcome::busyDifferentTarget);
  ASSERT_NE(busy.pendingReissueRequest, nullptr);
  EXPECT_EQ(busy.pendingReissueRequest->value("device", ""), "phone-1");
  EXPECT_EQ(cloudAt(2), std::nullopt);
  await(a.keys->clearPendingRevokeRotation(kUser, kDoc, partitionId));

  // A local head above the cloud cannot be checked.
  await(b.keys->recordHead(kUser, kDoc, partitionId, 5));
  EXPECT_EQ(b.rotate(b.change(partitionId)).outcome, CaptureRotationOutcome::headListUnverifiable);
  EXPECT_EQ(b.marker(partitionId), std::nullopt);

  await(ring->revokeDevice(b.id, kUser));
  EXPECT_EQ(b.rotate(b.change(partitionId)).outcome, CaptureRotationOutcome::notActive);
  EXPECT_EQ(cloudAt(2), std::nullopt);
}

TEST_F(CaptureRotationTest, ARefusedSubmissionLeavesTheNewVersionEscrowedAndHeld) {
  CaptureRotationRequest request = a.change(partitionId);
  request.planGrantees = [](const QList<SpkEscrowGrantee>& head) {
    QList<SpkEscrowGrantee> planned = head;
    planned.append(SpkEscrowGrantee{QStringLiteral("g1"), QByteArray(32, 'p'), QStringLiteral("Phone")});
    QPromise<QList<SpkEscrowGrantee>> promise;
    promise.start();
    promise.addResult(planned);
    promise.finish();
    return promise.future();
  };
  request.buildReissueRequest = [](std::shared_ptr<const SecretBytes>, std::int64_t version) {
    return QtFuture::makeReadyFuture(std::make_shared<const OrderedJson>(OrderedJson{{"version", version}}));
  };
  auto submitted = std::make_shared<std::vector<std::int64_t>>();
  request.submitReissue = [submitted](const OrderedJson& sent) {
    submitted->push_back(sent.at("version").get<std::int64_t>());
    return QtFuture::makeReadyFuture(false);
  };
  const CaptureRotationWriteResult result = a.rotate(request);
  EXPECT_EQ(result.outcome, CaptureRotationOutcome::reissueConflict);
  EXPECT_EQ(result.keyVersion, 2);
  EXPECT_EQ(*submitted, std::vector<std::int64_t>{2});
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(a.keyAt(partitionId, 2).size(), 32);
  EXPECT_EQ(cloudAt(2)->grantees->size(), 1);
  // The other computer verifies the new list.
  const CapturerListVerified list = as<CapturerListVerified>(await(b.service().adoptAndReadVerifiedList(b.id, kDoc, kUser)));
  EXPECT_EQ(list.keyVersion, 2);
  EXPECT_EQ(list.grantees.size(), 1);
}

TEST_F(CaptureRotationTest, AnOwnerPruneRotatesOnlyWhenSomethingIsRevoked) {
  EXPECT_EQ(await(a.service().pruneRevokedSignersAndRotate(a.id, kDoc, {}, partitionId, kUser)).outcome,
            CapturePartitionRevokePruneOutcome::notNeeded);
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(cloudAt(2), std::nullopt);

  await(ring->revokeDevice(b.id, kUser));
  const CapturePartitionRevokePruneResult pruned =
      await(a.service().pruneRevokedSignersAndRotate(a.id, kDoc, {}, partitionId, kUser));
  EXPECT_EQ(pruned.outcome, CapturePartitionRevokePruneOutcome::written);
  EXPECT_EQ(pruned.keyVersion, 2);
  EXPECT_FALSE(await(a.trusted->isTrusted(kUser, b.id, b.sign->publicKey)));
  EXPECT_EQ(a.marker(partitionId), std::nullopt);
  EXPECT_EQ(cloudAt(2)->signerDeviceId, a.id);
}

}  // namespace
}  // namespace pv
