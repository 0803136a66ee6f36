#include <gtest/gtest.h>

#include <QTimeZone>

#include "cloud/keys/tests/enrollment_fixture.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/testing/recording_message_handler.h"
#include "database/tests/qt_printing.h"
#include "keychain/secret_store.h"

namespace pv {
namespace {

using testsupport::awaited;
using testsupport::spinUntil;
using testing::FakeRingDevice;
using testing::RingTarget;
using Fault = testing::FakeDocumentStore::Fault;

const QString kActiveStatus = QStringLiteral("active");

std::string devicePath(const QString& id) { return "devices/" + id.toStdString(); }

class DeviceEnrollment : public testsupport::EnrollmentFixture {
 protected:
  [[nodiscard]] std::optional<FirestoreValue> field(const std::string& path, const char* name) const {
    const std::optional<FirestoreFields> fields = stored(path);
    if (!fields) return std::nullopt;
    const FirestoreValue* value = fields->find(QString::fromLatin1(name));
    return value ? std::optional<FirestoreValue>(*value) : std::nullopt;
  }
  // Flips a bit of a stored Base64 field.
  void tamper(const std::string& path, const char* name, int index) {
    FirestoreFields fields = *stored(path);
    QByteArray bytes = QByteArray::fromBase64(fields.find(QString::fromLatin1(name))->as<QString>()->toLatin1());
    bytes[index] = static_cast<char>(bytes[index] ^ 1);
    fields.set(QString::fromLatin1(name), QString::fromLatin1(bytes.toBase64()));
    put(path, fields);
  }
};

TEST_F(DeviceEnrollment, AFreshComputerRegistersPendingOnceAndIsThenAlreadyEnrolled) {
  const RingTarget self = me();
  EXPECT_EQ(awaited(service.selfEnroll(self.deviceId, QStringLiteral("ThinkPad X1"), QStringLiteral("Linux"), kUid)),
            SelfEnrollResult::registered);
  const std::optional<DeviceEnrollmentRecord> entry = awaited(ring->fetchDevice(self.deviceId, kUid));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->status, QStringLiteral("pending"));
  EXPECT_EQ(entry->enrolledAt, kNow);
  EXPECT_EQ(entry->boxPublicKey, self.boxPublicKey);
  EXPECT_EQ(entry->signPublicKey, self.signPublicKey);
  EXPECT_EQ(entry->model, QStringLiteral("ThinkPad X1"));
  EXPECT_EQ(entry->os, QStringLiteral("Linux"));

  const int commits = store.requests(testing::FakeDocumentStore::kCommit);
  EXPECT_EQ(awaited(service.selfEnroll(self.deviceId, QStringLiteral("ThinkPad X1"), QStringLiteral("Linux"), kUid)),
            SelfEnrollResult::alreadyEnrolled);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits) << "it has an app kind: nothing to backfill";
  EXPECT_EQ(ring->backfills, 0);
}

TEST_F(DeviceEnrollment, AnIdTakenByOtherKeysIsAMismatchAndWritesNothing) {
  const RingTarget self = me();
  const FakeRingDevice& impostor = others.make(QStringLiteral("impostor"));
  awaited(others.enter(self.deviceId, impostor.box.publicKey, impostor.sign.publicKey, kActiveStatus));
  const std::optional<FirestoreFields> before = stored(devicePath(self.deviceId));
  const int commits = store.requests(testing::FakeDocumentStore::kCommit);
  EXPECT_EQ(awaited(service.selfEnroll(self.deviceId, QStringLiteral("m"), QStringLiteral("Linux"), kUid)),
            SelfEnrollResult::identityMismatch);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);
  EXPECT_EQ(stored(devicePath(self.deviceId)), before);
}

TEST_F(DeviceEnrollment, OnlyALiveEntryWithoutAnAppKindIsBackfilledAndAFailedBackfillIsOnlyLogged) {
  const RingTarget self = me();
  const std::string path = devicePath(self.deviceId);
  const auto entry = [&](const char* status) {
    return FirestoreFields{{"deviceId", self.deviceId},
                           {"pubkey", QString::fromLatin1(self.boxPublicKey.toBase64())},
                           {"signPubkey", QString::fromLatin1(self.signPublicKey.toBase64())},
                           {"model", "m"},
                           {"os", "Linux"},
                           {"enrolledAt", 5},
                           {"status", status}};
  };
  const struct {
    const char* status;
    bool failing;
    int backfills;
  } cases[] = {{"revoked", false, 0}, {"active", false, 1}, {"pending", true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    put(path, entry(c.status));
    ring->backfills = 0;
    const int commits = store.requests(testing::FakeDocumentStore::kCommit);
    testing::RecordingMessageHandler log;
    if (c.failing) store.failNext(Fault{Fault::Kind::serverError, {}, 500}, 1, testing::FakeDocumentStore::kCommit);
    EXPECT_EQ(awaited(service.selfEnroll(self.deviceId, QStringLiteral("m"), QStringLiteral("Linux"), kUid)),
              SelfEnrollResult::alreadyEnrolled);
    EXPECT_EQ(ring->backfills, c.backfills);
    if (c.backfills == 0) continue;
    EXPECT_TRUE(spinUntil([&] { return store.requests(testing::FakeDocumentStore::kCommit) > commits; }));
    if (c.failing) {
      EXPECT_TRUE(spinUntil([&] {
        return !log.lines().filter(QStringLiteral("DeviceEnrollmentService: appKind backfill skipped: ")).isEmpty();
      }));
      EXPECT_EQ(field(path, "appKind"), std::nullopt);
    } else {
      EXPECT_TRUE(spinUntil([&] { return field(path, "appKind") == FirestoreValue("loftdesk-desktop"); }));
    }
  }
}

TEST_F(DeviceEnrollment, PendingDevicesLeaveOutThisDeviceAndTheActiveOnes) {
  const RingTarget self = me();
  awaited(service.selfEnroll(self.deviceId, QStringLiteral("m"), QStringLiteral("Linux"), kUid));
  awaited(others.enter(others.make(QStringLiteral("newcomer")), QStringLiteral("pending")));
  awaited(others.enter(others.make(QStringLiteral("laptop")), kActiveStatus));
  const std::vector<DeviceEnrollmentRecord> pending = awaited(service.pendingDevices(self.deviceId, kUid));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].deviceId, QStringLiteral("newcomer"));
  EXPECT_EQ(awaited(service.myFingerprint(kUid)),
            enrollmentKeysFingerprint(*sodium, self.boxPublicKey, self.signPublicKey));
}

// A candidate or a peer is only another device, live, with the typed
// fingerprint and a signing key that was never tombstoned; a refused one
// leaves the registry as it was.
TEST_F(DeviceEnrollment, CandidatesAndPeersAreRefusedUnlessTheyAreAnotherLiveDeviceWithTheTypedWords) {
  const RingTarget self = me();
  const FakeRingDevice& good = others.make(QStringLiteral("good"));
  awaited(others.enter(good, kActiveStatus));
  const FakeRingDevice& pending = others.make(QStringLiteral("pending"));
  awaited(others.enter(pending, QStringLiteral("pending")));
  const FakeRingDevice& revoked = others.make(QStringLiteral("revoked"));
  awaited(others.enter(revoked, QStringLiteral("revoked")));
  const FakeRingDevice& buried = others.make(QStringLiteral("buried"));
  awaited(others.enter(buried, kActiveStatus));
  awaited(registry.tombstone(kUid, revokedOf(buried)));
  const FakeRingDevice& spare = others.make(QStringLiteral("spare"));
  awaited(others.enter(self.deviceId, self.boxPublicKey, self.signPublicKey, kActiveStatus));
  awaited(others.enter(QStringLiteral("myBox"), self.boxPublicKey, spare.sign.publicKey, kActiveStatus));
  awaited(others.enter(QStringLiteral("mySign"), spare.box.publicKey, self.signPublicKey, kActiveStatus));
  awaited(others.enter(QStringLiteral("swapped"), self.signPublicKey, self.boxPublicKey, kActiveStatus));
  awaited(others.enter(QStringLiteral("short"), spare.box.publicKey.left(31), spare.sign.publicKey, kActiveStatus));
  const QString ownWords = enrollmentKeysFingerprint(*sodium, self.boxPublicKey, self.signPublicKey);
  const auto words = [&](const QByteArray& box, const QByteArray& sign) {
    return enrollmentKeysFingerprint(*sodium, box, sign);
  };

  const struct {
    const char* label;
    QString deviceId;
    QString typed;
  } refused[] = {
      {"wrong words", good.id, wordsOf(spare)},
      {"pending", pending.id, wordsOf(pending)},
      {"revoked", revoked.id, wordsOf(revoked)},
      {"tombstoned", buried.id, wordsOf(buried)},
      {"not in the ring", spare.id, wordsOf(spare)},
      {"this device's own entry", self.deviceId, ownWords},
      {"this device's box key", QStringLiteral("myBox"), words(self.boxPublicKey, spare.sign.publicKey)},
      {"this device's signing key", QStringLiteral("mySign"), words(spare.box.publicKey, self.signPublicKey)},
      {"this device's keys swapped", QStringLiteral("swapped"), words(self.signPublicKey, self.boxPublicKey)},
      {"a 31-byte key", QStringLiteral("short"), wordsOf(spare)},
  };
  const std::map<QString, QString> before = keychainItems();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(awaited(service.holdApproverCandidate(c.deviceId, c.typed, kUid)), std::nullopt);
    EXPECT_EQ(awaited(service.adoptApproverSignKeyIfCodeMatches(c.deviceId, c.typed, kUid)), std::nullopt);
    EXPECT_EQ(keychainItems(), before);
  }

  // The words as a person types them: any case, extra spaces.
  const QString typed = QStringLiteral("  ") + wordsOf(good).toUpper() + QStringLiteral(" ");
  const std::optional<ApproverCandidate> candidate = awaited(service.holdApproverCandidate(good.id, typed, kUid));
  ASSERT_TRUE(candidate.has_value());
  EXPECT_EQ(*candidate, (ApproverCandidate{kUid, self.deviceId, good.id, good.sign.publicKey, good.box.publicKey}));
  EXPECT_EQ(keychainItems(), before) << "holding trusts nothing";

  EXPECT_EQ(awaited(service.adoptApproverSignKeyIfCodeMatches(good.id, typed, kUid)), good.sign.publicKey);
  const std::map<QString, QByteArray> trusted = awaited(registry._readAll(kUid));
  EXPECT_EQ(trusted, (std::map<QString, QByteArray>{{good.id, good.sign.publicKey}}));
  EXPECT_TRUE(awaited(registry.approversOfMe(kUid)).empty()) << "a peer is no approver";
}

TEST_F(DeviceEnrollment, TheEscrowKeyIsAdoptedOnlyAtVersionOneWithItsWords) {
  const FakeRingDevice& genesis = others.make(QStringLiteral("genesis"));
  awaited(others.enter(genesis, QStringLiteral("pending")));
  awaited(others.mintAccount(genesis));
  const QString words = escrowKeyFingerprint(*sodium, others.account().publicKey, 1);
  EXPECT_EQ(service.accountEscrowFingerprint(others.account().publicKey, 1), words);
  EXPECT_EQ(awaited(service.adoptEscrowPublicKeyIfCodeMatches(escrowKeyFingerprint(*sodium, others.account().publicKey, 2), kUid)),
            std::nullopt);
  const std::optional<AccountEscrowPublicKeyWire> adopted =
      awaited(service.adoptEscrowPublicKeyIfCodeMatches(words, kUid));
  ASSERT_TRUE(adopted.has_value());
  EXPECT_EQ(adopted->escrowPublicKey, others.account().publicKey);

  FirestoreFields relabelled = *stored("escrowPublicKey/1");
  relabelled.set(QStringLiteral("accountKeyVersion"), 2);
  put("escrowPublicKey/1", relabelled);
  EXPECT_EQ(awaited(service.adoptEscrowPublicKeyIfCodeMatches(words, kUid)), std::nullopt);
}

// The account key is taken only as the held candidate delivered it, to this
// device, for this user, at the escrow key's version; every other delivery
// is refused with nothing trusted, stored or left unwiped.
TEST_F(DeviceEnrollment, OnlyTheCandidatesIntactDeliveryToThisDeviceAndUserAtTheVersionPromotesIt) {
  const RingTarget self = me();
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  awaited(others.enter(approver, QStringLiteral("pending")));
  awaited(others.mintAccount(approver));
  const FakeRingDevice& intruder = others.make(QStringLiteral("intruder"));
  const FakeRingDevice& elsewhere = others.make(QStringLiteral("elsewhere"));
  const AccountEscrowPublicKeyWire escrowKey =
      *awaited(service.adoptEscrowPublicKeyIfCodeMatches(escrowKeyFingerprint(*sodium, others.account().publicKey, 1), kUid));
  const std::optional<ApproverCandidate> candidate =
      awaited(service.holdApproverCandidate(approver.id, wordsOf(approver), kUid));
  ASSERT_TRUE(candidate.has_value());
  const std::string slot = "wrapped_privkeys/" + self.deviceId.toStdString() + "/versions/1";

  EXPECT_EQ(awaited(service.claimFromCandidate(escrowKey, *candidate)), std::nullopt) << "nothing delivered yet";

  using Deliver = std::function<void()>;
  const auto written = [&](const ApprovalWrapDocument& wrap, const QString& approverId) {
    return [&, wrap, approverId] { awaited(others.write(wrap, approverId, self.deviceId)); };
  };
  const struct {
    const char* label;
    Deliver deliver;
    std::optional<QString> mismatch;  // else quarantined
  } refused[] = {
      {"tampered",
       [&] {
         ApprovalWrapDocument wrap = others.accountWrap(approver, approver.id, self);
         wrap.sealed[60] = static_cast<char>(wrap.sealed[60] ^ 1);
         written(wrap, approver.id)();
       },
       std::nullopt},
      {"replayed from another key version",
       [&] {
         written(others.accountWrap(approver, approver.id, self, 2), approver.id)();
         put(slot, *stored("wrapped_privkeys/" + self.deviceId.toStdString() + "/versions/2"));
       },
       std::nullopt},
      {"sealed for another version",
       [&] {
         ApprovalWrapDocument wrap = others.accountWrap(approver, approver.id, self, 2);
         wrap.accountKeyVersion = 1;
         written(wrap, approver.id)();
       },
       std::nullopt},
      {"addressed to another device", written(others.accountWrap(approver, approver.id, others.targetOf(elsewhere)), approver.id),
       std::nullopt},
      {"sealed to this device under another device's id",
       written(others.accountWrap(approver, approver.id, {elsewhere.id, self.boxPublicKey, self.signPublicKey}),
               approver.id),
       std::nullopt},
      {"addressed to another user", written(others.accountWrap(approver, approver.id, self, 1, QStringLiteral("u2")), approver.id),
       std::nullopt},
      {"signed by the candidate's id with another key", written(others.accountWrap(intruder, approver.id, self), approver.id),
       std::nullopt},
      {"from another device", written(others.accountWrap(intruder, intruder.id, self), intruder.id), intruder.id},
  };
  const std::map<QString, QString> keysBefore = keychainItems();
  for (const auto& c : refused) {
    SCOPED_TRACE(c.label);
    c.deliver();
    const int commits = store.requests(testing::FakeDocumentStore::kCommit);
    const std::optional<CandidateClaimResult> result = awaited(service.claimFromCandidate(escrowKey, *candidate));
    ASSERT_TRUE(result.has_value());
    if (c.mismatch) {
      ASSERT_TRUE(std::holds_alternative<CandidateApproverMismatch>(*result));
      EXPECT_EQ(std::get<CandidateApproverMismatch>(*result).approverDeviceId, *c.mismatch);
    } else {
      EXPECT_TRUE(std::holds_alternative<CandidateClaimQuarantined>(*result));
    }
    EXPECT_EQ(keychainItems(), keysBefore) << "nothing trusted or stored";
    EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits) << "nothing written";
    EXPECT_EQ(disposedUnwiped, 0);
  }

  // The candidate's own delivery: the account key, and the approver trusted.
  awaited(others.deliverAccountKey(approver, self));
  const std::optional<CandidateClaimResult> promoted = awaited(service.claimFromCandidate(escrowKey, *candidate));
  ASSERT_TRUE(promoted.has_value() && std::holds_alternative<CandidatePromoted>(*promoted));
  const CandidatePromoted& got = std::get<CandidatePromoted>(*promoted);
  EXPECT_EQ(got.accountKeyVersion, 1u);
  EXPECT_TRUE(got.accountSecretKey->equals(others.account().secretKey.view()));
  EXPECT_EQ(accountPublicKeyOf(*sodium, got.accountSecretKey->view()), others.account().publicKey);
  EXPECT_EQ(awaited(registry.approversOfMe(kUid)),
            (std::map<QString, QByteArray>{{approver.id, approver.sign.publicKey}}));
  EXPECT_EQ(disposedKeys, 0);
}

TEST_F(DeviceEnrollment, ACandidateTombstonedBeforeTheClaimGetsNothingAndTheOpenedKeyIsWiped) {
  const RingTarget self = me();
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  awaited(others.enter(approver, QStringLiteral("pending")));
  awaited(others.mintAccount(approver));
  const AccountEscrowPublicKeyWire escrowKey = *awaited(escrow->fetchEscrowPublicKeyAtVersion(1, kUid));
  const ApproverCandidate candidate = *awaited(service.holdApproverCandidate(approver.id, wordsOf(approver), kUid));
  awaited(others.deliverAccountKey(approver, self));
  awaited(registry.tombstone(kUid, revokedOf(approver)));
  const std::map<QString, QString> keysBefore = keychainItems();
  const int commits = store.requests(testing::FakeDocumentStore::kCommit);

  const std::optional<CandidateClaimResult> result = awaited(service.claimFromCandidate(escrowKey, candidate));
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(std::holds_alternative<CandidateClaimQuarantined>(*result));
  EXPECT_EQ(disposedKeys, 1);
  EXPECT_EQ(disposedUnwiped, 0) << "the opened key's bytes are all zero";
  EXPECT_EQ(keychainItems(), keysBefore);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);
}

TEST_F(DeviceEnrollment, TransportAndKeychainFailuresOfAClaimPropagateAndTheOpenedKeyIsWiped) {
  const RingTarget self = me();
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  awaited(others.enter(approver, QStringLiteral("pending")));
  awaited(others.mintAccount(approver));
  const AccountEscrowPublicKeyWire escrowKey = *awaited(escrow->fetchEscrowPublicKeyAtVersion(1, kUid));
  const ApproverCandidate candidate = *awaited(service.holdApproverCandidate(approver.id, wordsOf(approver), kUid));
  awaited(others.deliverAccountKey(approver, self));

  store.failNext(Fault{Fault::Kind::serverError, {}, 500}, 1, testing::FakeDocumentStore::kGet);
  EXPECT_THROW(awaited(service.claimFromCandidate(escrowKey, candidate)), RestTransportFailure);
  EXPECT_EQ(disposedKeys, 0);

  keychain->failWrites = true;
  EXPECT_THROW(awaited(service.claimFromCandidate(escrowKey, candidate)), SecretStoreError);
  keychain->failWrites = false;
  EXPECT_EQ(disposedKeys, 1);
  EXPECT_EQ(disposedUnwiped, 0);
  EXPECT_TRUE(awaited(registry.approversOfMe(kUid)).empty());
}

TEST_F(DeviceEnrollment, TheMintingDeviceReclaimsOnlyItsOwnSelfSignedDelivery) {
  const RingTarget self = me();
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  awaited(others.enter(approver, QStringLiteral("pending")));
  awaited(others.mintAccount(approver));
  const AccountEscrowPublicKeyWire escrowKey = *awaited(escrow->fetchEscrowPublicKeyAtVersion(1, kUid));

  // Delivered by another device: not this device's own.
  awaited(others.deliverAccountKey(approver, self));
  const auto reclaimed = awaited(service.reclaimMintedAccountPrivkey(self.deviceId, escrowKey, kUid));
  ASSERT_TRUE(reclaimed.has_value());
  ASSERT_TRUE(std::holds_alternative<AccountPrivkeyApproverMismatch>(**reclaimed));

  // Self-signed with this device's signing key.
  const WrappedAccountPrivkey wrapped =
      wrapAccountPrivkeyToDevice(*sodium, 1, others.account().secretKey, self.deviceId, self.boxPublicKey, kUid);
  const QByteArray signature = awaited(signAccountPrivkeyWrapAsThisDevice(
      1, self.deviceId, *devices, self.boxPublicKey, self.deviceId, self.signPublicKey, others.account().publicKey,
      wrapped.sealed, sodium, kUid));
  awaited(others.write(ApprovalWrapDocument{1, wrapped.sealed, signature}, self.deviceId, self.deviceId));
  const auto own = awaited(service.reclaimMintedAccountPrivkey(self.deviceId, escrowKey, kUid));
  ASSERT_TRUE(own.has_value());
  ASSERT_TRUE(std::holds_alternative<AccountPrivkeyDelivered>(**own));
  EXPECT_TRUE(std::get<AccountPrivkeyDelivered>(**own).privateKey.equals(others.account().secretKey.view()));
}

// The anchor key comes only from a device this device accepted as its
// approver, in an intact delivery of version 1.
TEST_F(DeviceEnrollment, TheAnchorKeyIsClaimedOnlyFromAnApproverOfThisDevice) {
  const RingTarget self = me();
  const FakeRingDevice& approver = others.make(QStringLiteral("approver"));
  const FakeRingDevice& peer = others.make(QStringLiteral("peer"));
  SecretBytes anchor(32);
  anchor.data()[0] = 7;
  EXPECT_EQ(awaited(service.claimAnchorKey(self.deviceId, kUid)), std::nullopt) << "nothing delivered";

  awaited(registry.trust(kUid, peer.id, peer.sign.publicKey, TrustOrigin::peerVerified, peer.box.publicKey));
  awaited(others.deliverAnchorKey(peer, self, anchor));
  EXPECT_EQ(awaited(service.claimAnchorKey(self.deviceId, kUid)), std::nullopt) << "a verified peer is no approver";

  awaited(registry.trust(kUid, approver.id, approver.sign.publicKey, TrustOrigin::approverOfMe, approver.box.publicKey));
  awaited(others.deliverAnchorKey(approver, self, anchor));
  const std::string slot = "wrapped_anchor_keys/" + self.deviceId.toStdString() + "/versions/1";
  const FirestoreFields intact = *stored(slot);
  tamper(slot, "sealed", 40);
  auto claimed = awaited(service.claimAnchorKey(self.deviceId, kUid));
  ASSERT_TRUE(claimed.has_value());
  EXPECT_TRUE(std::holds_alternative<AnchorKeyClaimQuarantined>(*claimed)) << "tampered";

  FirestoreFields relabelled = intact;
  relabelled.set(QStringLiteral("keyVersion"), 2);
  put(slot, relabelled);
  claimed = awaited(service.claimAnchorKey(self.deviceId, kUid));
  ASSERT_TRUE(claimed.has_value());
  EXPECT_TRUE(std::holds_alternative<AnchorKeyClaimQuarantined>(*claimed)) << "another version";

  put(slot, intact);
  claimed = awaited(service.claimAnchorKey(self.deviceId, kUid));
  ASSERT_TRUE(claimed.has_value() && std::holds_alternative<AnchorKeyClaimed>(*claimed));
  EXPECT_TRUE(std::get<AnchorKeyClaimed>(*claimed).anchorKey->equals(anchor.view()));
  EXPECT_EQ(std::get<AnchorKeyClaimed>(*claimed).keyVersion, 1);
}

TEST_F(DeviceEnrollment, UsableModelNamesDropBlanksAndPlaceholders) {
  const struct {
    std::optional<QString> given;
    std::optional<QString> usable;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {QStringLiteral("  \n"), std::nullopt},
      {QStringLiteral("Unknown Model"), std::nullopt},
      {QStringLiteral(" unknown DEVICE "), std::nullopt},
      {QStringLiteral(" ThinkPad T14 Gen 3\n"), QStringLiteral("ThinkPad T14 Gen 3")},
  };
  for (const auto& c : cases) EXPECT_EQ(usableDeviceModelName(c.given), c.usable) << c.given.value_or("none").toStdString();
}

}  // namespace
}  // namespace pv
