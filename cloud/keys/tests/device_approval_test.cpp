#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cloud/keys/codec/device_dek.h"
#include "cloud/keys/codec/key_deliveries.h"
#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/tests/enrollment_fixture.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/testing/recording_message_handler.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;
using testing::FakeRingDevice;
using testing::RingTarget;
using Store = testing::FakeDocumentStore;
using Fault = Store::Fault;

const QString kPendingStatus = QStringLiteral("pending");
const QString kActiveStatus = QStringLiteral("active");

std::string devicePath(const QString& id) { return "devices/" + id.toStdString(); }

bool allZero(const SecretBytes& bytes) { return bytes.view().count('\0') == bytes.view().size(); }

class DeviceApproval : public testsupport::EnrollmentFixture {
 protected:
  DeviceApproval() {
    awaited(others.enter(genesis, kActiveStatus));
    awaited(others.mintAccount(genesis));
    self = me();
    awaited(others.enter(newcomer, kPendingStatus));
  }

  void holdAnchorAndCabinet() {
    awaited(AnchorKeyStore(kv).write(kUid, anchorKey, 1));
    awaited(CabinetKeyStore(kv).write(kUid, cabinetKey, 1));
  }
  [[nodiscard]] std::shared_ptr<SecretBytes> accountKey() const {
    return std::make_shared<SecretBytes>(SecretBytes::copyOf(others.account().secretKey.view()));
  }
  DeviceApprovalResult approveAs(const std::shared_ptr<SecretBytes>& key, const QString& target,
                                 const QString& words) {
    return awaited(service.approve(1, key, self.deviceId, target, words, kUid));
  }
  DeviceApprovalResult approveNewcomer() { return approveAs(accountKey(), newcomer.id, wordsOf(newcomer)); }
  [[nodiscard]] int commits() const { return store.requests(Store::kCommit); }
  [[nodiscard]] std::optional<QString> pairingEntry(const QString& target) const {
    return keychain->read(PairingResumeStore::itemName(kUid, target)).result();
  }
  [[nodiscard]] QString statusOf(const QString& id) const {
    return awaited(ring->fetchDevice(id, kUid))->status;
  }

  const FakeRingDevice& genesis = others.make(QStringLiteral("genesis"));
  const FakeRingDevice& newcomer = others.make(QStringLiteral("newcomer"));
  const FakeRingDevice& stranger = others.make(QStringLiteral("stranger"));
  RingTarget self;
  SecretBytes anchorKey = SecretBytes::copyOf(QByteArray(32, 'a'));
  SecretBytes cabinetKey = SecretBytes::copyOf(QByteArray(32, 'c'));
};

TEST_F(DeviceApproval, DeliversEachKeySealedToTheNewDeviceAndSignedByThisOneThenTrustsAndActivatesIt) {
  holdAnchorAndCabinet();
  const std::shared_ptr<SecretBytes> key = accountKey();
  const int before = commits();
  ASSERT_EQ(approveAs(key, newcomer.id, wordsOf(newcomer)), DeviceApprovalResult::success);
  EXPECT_TRUE(allZero(*key));
  EXPECT_EQ(key->size(), 32U);
  EXPECT_EQ(commits() - before, 2) << "one delivery batch, one activation";
  EXPECT_EQ(statusOf(newcomer.id), kActiveStatus);
  EXPECT_TRUE(awaited(registry.isTrusted(kUid, newcomer.id, newcomer.sign.publicKey)));
  EXPECT_EQ(awaited(registry.checkBoxKey(kUid, newcomer.id, newcomer.box.publicKey)), BoxKeyCheck::matches);
  EXPECT_EQ(pairingEntry(newcomer.id), QString());

  // The account private key opens for the new device only, from this device only.
  const std::optional<WrappedAccountPrivkeyWire> wrap =
      awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(1, newcomer.id, kUid));
  ASSERT_TRUE(wrap.has_value());
  const FetchedAccountPrivkeyWrap fetched{wrap->approverDeviceId, wrap->provenanceSig, wrap->sealed};
  const auto open = [&](const FakeRingDevice& as, const QByteArray& approverKey) {
    return openAccountPrivkeyDelivery(*sodium, others.account().publicKey, 1, self.deviceId, approverKey,
                                      AccountPrivkeyDeliveryMode::enrollment,
                                      AccountPrivkeyRecipient{as.box, newcomer.id, newcomer.sign.publicKey}, kUid,
                                      fetched);
  };
  const AccountPrivkeyDeliveryResult opened = open(newcomer, self.signPublicKey);
  ASSERT_TRUE(std::holds_alternative<AccountPrivkeyDelivered>(opened));
  EXPECT_EQ(std::get<AccountPrivkeyDelivered>(opened).privateKey.view(), others.account().secretKey.view());
  EXPECT_TRUE(std::holds_alternative<AccountPrivkeyDeliveryQuarantined>(open(stranger, self.signPublicKey)));
  EXPECT_TRUE(std::holds_alternative<AccountPrivkeyDeliveryQuarantined>(open(newcomer, stranger.sign.publicKey)));
  for (const auto& [user, version] : {std::pair{QStringLiteral("u2"), 1U}, std::pair{kUid, 2U}}) {
    const AccountPrivkeyProvenance other{user,           newcomer.id,          self.deviceId,
                                         version,        others.account().publicKey, newcomer.box.publicKey,
                                         newcomer.sign.publicKey, wrap->sealed};
    EXPECT_FALSE(verifyAccountPrivkeyProvenance(*sodium, other, wrap->provenanceSig, self.signPublicKey))
        << user.toStdString() << " v" << version;
  }

  // The anchor and cabinet keys likewise.
  const std::optional<WrappedKeyWire> anchor = awaited(ring->fetchWrappedAnchorKeyAtVersion(newcomer.id, 1, kUid));
  ASSERT_TRUE(anchor.has_value());
  EXPECT_EQ(anchor->approverDeviceId, self.deviceId);
  const auto openAnchor = [&](const QString& user, const FakeRingDevice& as, std::int64_t version) {
    return openAnchorKeyDelivery(*sodium, user, {anchor->provenanceSignature}, as.box.publicKey, as.box.secretKey,
                                 version, anchor->sealed, self.signPublicKey);
  };
  const AnchorKeyDeliveryResult anchorOpened = openAnchor(kUid, newcomer, 1);
  ASSERT_TRUE(std::holds_alternative<AnchorKeyDelivered>(anchorOpened));
  EXPECT_EQ(std::get<AnchorKeyDelivered>(anchorOpened).anchorKey.view(), anchorKey.view());
  EXPECT_FALSE(std::holds_alternative<AnchorKeyDelivered>(openAnchor(kUid, stranger, 1)));
  EXPECT_FALSE(std::holds_alternative<AnchorKeyDelivered>(openAnchor(QStringLiteral("u2"), newcomer, 1)));
  EXPECT_FALSE(std::holds_alternative<AnchorKeyDelivered>(openAnchor(kUid, newcomer, 2)));

  const std::optional<WrappedKeyWire> cabinet = awaited(ring->fetchWrappedCabinetKeyAtVersion(newcomer.id, 1, kUid));
  ASSERT_TRUE(cabinet.has_value());
  EXPECT_EQ(cabinet->approverDeviceId, self.deviceId);
  EXPECT_EQ(sodium->openSealedBox(cabinet->sealed, newcomer.box.publicKey, newcomer.box.secretKey).view(),
            cabinetKey.view());
  EXPECT_ANY_THROW((void)sodium->openSealedBox(cabinet->sealed, stranger.box.publicKey, stranger.box.secretKey));
  const CabinetKeyProvenanceAttestation signature{cabinet->provenanceSignature};
  EXPECT_TRUE(verifyCabinetKeyProvenance(*sodium, kUid, signature, 1, cabinet->sealed, self.signPublicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(*sodium, QStringLiteral("u2"), signature, 1, cabinet->sealed,
                                          self.signPublicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(*sodium, kUid, signature, 2, cabinet->sealed, self.signPublicKey));
  EXPECT_FALSE(verifyCabinetKeyProvenance(*sodium, kUid, signature, 1, cabinet->sealed, stranger.sign.publicKey));
}

TEST_F(DeviceApproval, AnApproverWithoutAnchorOrCabinetKeyDeliversOnlyTheAccountKeyAndSaysSo) {
  const testing::RecordingMessageHandler messages;
  const int before = commits();
  ASSERT_EQ(approveNewcomer(), DeviceApprovalResult::success);
  EXPECT_EQ(commits() - before, 2);
  EXPECT_TRUE(awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(1, newcomer.id, kUid)).has_value());
  EXPECT_FALSE(awaited(ring->fetchWrappedAnchorKeyAtVersion(newcomer.id, 1, kUid)).has_value());
  EXPECT_FALSE(awaited(ring->fetchWrappedCabinetKeyAtVersion(newcomer.id, 1, kUid)).has_value());
  const QString lines = messages.lines().join(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("no local K_anchor held — skipping anchor-key delivery to newcomer")));
  EXPECT_TRUE(lines.contains(QStringLiteral("no local cabinet key held — skipping cabinet-key delivery to newcomer")));
}

// Each refusal, on a pending device of its own: its result, the cloud and
// the keychain as they were (but for the pairing entry where the refusal
// comes after it), and the key buffer zeroed.
TEST_F(DeviceApproval, EveryRefusalWritesNoDeliveryAndZeroesTheKeyBuffer) {
  holdAnchorAndCabinet();
  using Key = std::shared_ptr<SecretBytes>;
  struct Case {
    const char* name;
    std::function<void(const FakeRingDevice&)> arrange;
    std::function<DeviceApprovalResult(const Key&, const FakeRingDevice&)> act;
    DeviceApprovalResult expected;
    bool pairingWritten;
  };
  int testCommits = 0;  // the case's own, while the approval runs
  const auto none = [](const FakeRingDevice&) {};
  const auto plain = [this](const Key& key, const FakeRingDevice& t) { return approveAs(key, t.id, wordsOf(t)); };
  const std::vector<Case> cases{
      {"words of another device", none,
       [&](const Key& key, const FakeRingDevice& t) { return approveAs(key, t.id, wordsOf(stranger)); },
       DeviceApprovalResult::codeMismatch, false},
      {"no ring document", none,
       [&](const Key& key, const FakeRingDevice& t) { return approveAs(key, QStringLiteral("ghost"), wordsOf(t)); },
       DeviceApprovalResult::deviceNotFound, false},
      {"already active", [&](const FakeRingDevice& t) { awaited(ring->activateDevice(1, t.id, kUid)); }, plain,
       DeviceApprovalResult::notPending, false},
      {"this device's id", none,
       [&](const Key& key, const FakeRingDevice& t) { return approveAs(key, self.deviceId, wordsOf(t)); },
       DeviceApprovalResult::cannotApproveSelf, false},
      {"this device's keys under another id",
       [&](const FakeRingDevice&) {
         awaited(others.enter(QStringLiteral("mirror"), self.boxPublicKey, self.signPublicKey, kPendingStatus));
       },
       [&](const Key& key, const FakeRingDevice&) {
         return approveAs(key, QStringLiteral("mirror"),
                          enrollmentKeysFingerprint(*sodium, self.boxPublicKey, self.signPublicKey));
       },
       DeviceApprovalResult::cannotApproveSelf, false},
      {"tombstoned signing key", [&](const FakeRingDevice& t) { awaited(registry.tombstone(kUid, revokedOf(t))); },
       plain, DeviceApprovalResult::refusedTombstoned, false},
      {"keys swapped after the words were shown",
       [&](const FakeRingDevice& t) {
         const FirestoreFields swapped = *stored(devicePath(stranger.id));
         ring->beforeFetch = [this, swapped, id = t.id](int n) {
           if (n == 2) put(devicePath(id), swapped);
         };
       },
       plain, DeviceApprovalResult::keysChanged, false},
      {"ring document no longer decodes",
       [&](const FakeRingDevice& t) {
         ring->beforeFetch = [this, id = t.id](int n) {
           if (n == 2) put(devicePath(id), FirestoreFields{{"deviceId", id}, {"status", 7}});
         };
       },
       plain, DeviceApprovalResult::keysChanged, false},
      {"approved elsewhere meanwhile",
       [&](const FakeRingDevice& t) {
         ring->beforeFetch = [this, &testCommits, id = t.id](int n) {
           if (n != 2) return;
           awaited(ring->activateDevice(1, id, kUid));
           ++testCommits;
         };
       },
       plain, DeviceApprovalResult::notPending, false},
      {"held key not the served one", none,
       [&](const Key& key, const FakeRingDevice& t) {
         const KeyPair other = sodium->boxKeyPair();
         std::copy(other.secretKey.span().begin(), other.secretKey.span().end(), key->span().begin());
         return approveAs(key, t.id, wordsOf(t));
       },
       DeviceApprovalResult::heldKeyNotServed, false},
      {"account key delivered by another device",
       [&](const FakeRingDevice& t) {
         awaited(others.write(others.accountWrap(genesis, genesis.id, others.targetOf(t)), genesis.id, t.id));
       },
       plain, DeviceApprovalResult::keysChanged, true},
      {"account key naming this device, signed by another",
       [&](const FakeRingDevice& t) {
         awaited(others.write(others.accountWrap(stranger, self.deviceId, others.targetOf(t)), self.deviceId, t.id));
       },
       plain, DeviceApprovalResult::keysChanged, true},
      {"anchor key delivered by another device",
       [&](const FakeRingDevice& t) { awaited(others.deliverAnchorKey(genesis, others.targetOf(t), anchorKey)); },
       plain, DeviceApprovalResult::keysChanged, true},
  };
  awaited(others.enter(stranger, kPendingStatus));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeRingDevice& target = others.make(QStringLiteral("case-%1").arg(++n));
    awaited(others.enter(target, kPendingStatus));
    ring->beforeFetch = nullptr;
    c.arrange(target);
    ring->fetches = 0;
    const std::vector<std::string> paths = storedPaths();
    std::map<QString, QString> items = keychainItems();
    const int before = commits();
    const Key key = accountKey();
    EXPECT_EQ(c.act(key, target), c.expected);
    ring->beforeFetch = nullptr;
    EXPECT_TRUE(allZero(*key));
    EXPECT_EQ(commits() - testCommits, before) << "no cloud write";
    testCommits = 0;
    EXPECT_EQ(storedPaths(), paths);
    if (c.pairingWritten) {
      const QString entry = PairingResumeStore::itemName(kUid, target.id);
      EXPECT_EQ(keychain->read(entry).result(), QStringLiteral("{\"documents\":[]}"));
      items[entry] = QStringLiteral("{\"documents\":[]}");
    }
    EXPECT_EQ(keychainItems(), items) << "no other keychain write";
    EXPECT_FALSE(awaited(registry.isTrusted(kUid, target.id, target.sign.publicKey)));
  }
}

TEST_F(DeviceApproval, AnInterruptedApprovalResumesWithoutWritingItsDeliveriesAgain) {
  holdAnchorAndCabinet();
  // The delivery batch lands; the activation after it fails.
  store.failRequest(2, {Fault::Kind::serverError}, Store::kCommit);
  const std::shared_ptr<SecretBytes> key = accountKey();
  EXPECT_ANY_THROW((void)approveAs(key, newcomer.id, wordsOf(newcomer)));
  EXPECT_TRUE(allZero(*key)) << "zeroed on failure too";
  EXPECT_EQ(statusOf(newcomer.id), kPendingStatus);
  EXPECT_EQ(pairingEntry(newcomer.id), QStringLiteral("{\"documents\":[]}")) << "left for the rerun";
  const std::optional<FirestoreFields> delivered = stored("wrapped_privkeys/newcomer/versions/1");
  ASSERT_TRUE(delivered.has_value());

  const int before = commits();
  EXPECT_EQ(approveNewcomer(), DeviceApprovalResult::success);
  EXPECT_EQ(commits() - before, 1) << "the activation only";
  EXPECT_EQ(stored("wrapped_privkeys/newcomer/versions/1"), delivered);
  EXPECT_EQ(statusOf(newcomer.id), kActiveStatus);
  EXPECT_EQ(approveNewcomer(), DeviceApprovalResult::notPending);
}

TEST_F(DeviceApproval, FailuresPropagateWithTheKeyBufferZeroedAndNothingHalfWritten) {
  holdAnchorAndCabinet();
  const auto failsZeroed = [this](const char* name) {
    SCOPED_TRACE(name);
    const std::shared_ptr<SecretBytes> key = accountKey();
    EXPECT_ANY_THROW((void)approveAs(key, newcomer.id, wordsOf(newcomer)));
    EXPECT_TRUE(allZero(*key));
  };
  store.failNext({Fault::Kind::serverError}, 1, Store::kCommit);
  failsZeroed("delivery batch refused");
  EXPECT_FALSE(stored("wrapped_privkeys/newcomer/versions/1").has_value());
  EXPECT_EQ(statusOf(newcomer.id), kPendingStatus);

  keychain->failReads = true;
  failsZeroed("keychain locked");
  keychain->failReads = false;

  const std::shared_ptr<SecretBytes> shortKey = std::make_shared<SecretBytes>(SecretBytes::copyOf(QByteArray(16, 'k')));
  EXPECT_THROW((void)approveAs(shortKey, newcomer.id, wordsOf(newcomer)), ArgumentValueError);
  EXPECT_TRUE(allZero(*shortKey));
  EXPECT_EQ(approveNewcomer(), DeviceApprovalResult::success);
}

TEST_F(DeviceApproval, TheHeldKeyIsServedOnlyWhenTheEscrowKeyOfThatVersionIsIt) {
  EXPECT_TRUE(awaited(service.isHeldKeyServed(1, others.account().publicKey, kUid)));
  EXPECT_FALSE(awaited(service.isHeldKeyServed(2, others.account().publicKey, kUid)));
  EXPECT_FALSE(awaited(service.isHeldKeyServed(1, sodium->boxKeyPair().publicKey, kUid)));
}

TEST_F(DeviceApproval, RenamingStoresTheCleanedNameAndRefusesOneWithNothingLeft) {
  const int before = commits();
  try {
    awaited(service.renameDevice(newcomer.id, QStringLiteral(" \t\u0007 "), kUid));
    ADD_FAILURE() << "no error";
  } catch (const ArgumentValueError& error) {
    EXPECT_EQ(error.field(), "name");
    EXPECT_EQ(error.rule(), "nothing left to save");
    EXPECT_EQ(error.value(), " \t\u0007 ");
  }
  EXPECT_EQ(commits(), before);
  awaited(service.renameDevice(newcomer.id, QStringLiteral("  Study laptop "), kUid));
  EXPECT_EQ(awaited(ring->fetchDevice(newcomer.id, kUid))->name, QStringLiteral("Study laptop"));
}

TEST(PairingResumeEntry, KeepsTheChosenDocumentsAsJson) {
  EXPECT_EQ(PairingResumeStore::itemName(QStringLiteral("u1"), QStringLiteral("d9")),
            QStringLiteral("pv_pairing.chosen_documents.u1.d9"));
  EXPECT_EQ(encodePairingDocuments({}), QStringLiteral("{\"documents\":[]}"));
  EXPECT_EQ(encodePairingDocuments({{QStringLiteral("doc-1"), 2}, {QStringLiteral("doc-2"), 1}}),
            QStringLiteral("{\"documents\":[{\"documentUid\":\"doc-1\",\"dekVersion\":2},"
                           "{\"documentUid\":\"doc-2\",\"dekVersion\":1}]}"));
}

class DekLaneGrant : public DeviceApproval {
 protected:
  static inline const QString kDoc = QStringLiteral("doc-1");

  DekLaneGrant() {
    awaited(provisioner->adoptDek(dek1, 1));
    awaited(provisioner->adoptDek(dek2, 2));
  }
  void trustNewcomer() {
    awaited(registry.trust(kUid, newcomer.id, newcomer.sign.publicKey, TrustOrigin::approvedByMe,
                           newcomer.box.publicKey));
  }
  DekLaneGrantResult grant(std::int64_t version, const QString& target) {
    return awaited(service.grantDocumentDekLane(self.deviceId, version, provisioner, kDoc, target, kUid));
  }

  std::shared_ptr<const SyncDekProvisioner> provisioner =
      std::make_shared<const SyncDekProvisioner>(kUid, kDoc, sodium, kv, devices);
  SecretBytes dek1 = SecretBytes::copyOf(QByteArray(32, '1'));
  SecretBytes dek2 = SecretBytes::copyOf(QByteArray(32, '2'));
};

TEST_F(DekLaneGrant, TheLaneCarriesTheKeyOfExactlyTheGrantedVersion) {
  trustNewcomer();
  for (const auto& [version, dek] : {std::pair{1, &dek1}, std::pair{2, &dek2}}) {
    SCOPED_TRACE(version);
    ASSERT_EQ(grant(version, newcomer.id), DekLaneGrantResult::success);
    const std::optional<DocumentDekLaneWire> lane =
        awaited(lanes->fetchDekLane(self.deviceId, version, kDoc, newcomer.id, kUid));
    ASSERT_TRUE(lane.has_value());
    const WrappedDek wrapped{lane->v, newcomer.box.publicKey, lane->sealedDek};
    EXPECT_TRUE(verifyDekProvenance(*sodium, {lane->approverDeviceId, lane->provenanceSig}, version, kDoc,
                                    newcomer.id, self.signPublicKey, kUid, wrapped));
    EXPECT_FALSE(verifyDekProvenance(*sodium, {lane->approverDeviceId, lane->provenanceSig}, version, kDoc,
                                     newcomer.id, self.signPublicKey, QStringLiteral("u2"), wrapped));
    const std::optional<SecretBytes> opened =
        unwrapDekForEnrollment(*sodium, newcomer.box.secretKey, version, newcomer.id, kDoc, kUid, wrapped);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->view(), dek->view());
    EXPECT_FALSE(unwrapDekForEnrollment(*sodium, stranger.box.secretKey, version, newcomer.id, kDoc, kUid, wrapped));
  }
}

TEST_F(DekLaneGrant, AKnownLaneIsOneLeftByATrustedDevice) {
  awaited(registry.trust(kUid, genesis.id, genesis.sign.publicKey, TrustOrigin::peerVerified));
  awaited(others.write(others.dekLane(stranger, stranger, others.targetOf(newcomer), kDoc, 1, dek1)));
  EXPECT_FALSE(awaited(service.targetHoldsKnownLane(1, kDoc, newcomer.id, kUid))) << "the stranger is not trusted";
  awaited(others.write(others.dekLane(genesis, genesis, others.targetOf(newcomer), kDoc, 1, dek1)));
  EXPECT_TRUE(awaited(service.targetHoldsKnownLane(1, kDoc, newcomer.id, kUid)));
  EXPECT_FALSE(awaited(service.targetHoldsKnownLane(2, kDoc, newcomer.id, kUid)));
}

TEST_F(DekLaneGrant, EachRefusalWritesNoLane) {
  struct Case {
    const char* name;
    std::function<void(const FakeRingDevice&)> arrange;
    std::int64_t version;
    DekLaneGrantResult expected;
  };
  const auto trust = [this](const FakeRingDevice& t, std::optional<QByteArray> box) {
    awaited(registry.trust(kUid, t.id, t.sign.publicKey, TrustOrigin::approvedByMe, std::move(box)));
  };
  const std::vector<Case> cases{
      {"version not held", [&](const FakeRingDevice& t) { trust(t, t.box.publicKey); }, 3,
       DekLaneGrantResult::notHolder},
      {"revoked",
       [&](const FakeRingDevice& t) {
         trust(t, t.box.publicKey);
         awaited(ring->revokeDevice(t.id, kUid));
       },
       1, DekLaneGrantResult::targetNotEligible},
      {"never trusted", [](const FakeRingDevice&) {}, 1, DekLaneGrantResult::targetNotOobVerified},
      {"trusted under another signing key",
       [&](const FakeRingDevice& t) {
         awaited(registry.trust(kUid, t.id, stranger.sign.publicKey, TrustOrigin::approvedByMe, t.box.publicKey));
       },
       1, DekLaneGrantResult::targetNotOobVerified},
      {"box key never recorded", [&](const FakeRingDevice& t) { trust(t, std::nullopt); }, 1,
       DekLaneGrantResult::targetNotOobVerified},
      {"ring shows a new box key",
       [&](const FakeRingDevice& t) {
         trust(t, t.box.publicKey);
         FirestoreFields fields = *stored(devicePath(t.id));
         fields.set(QStringLiteral("pubkey"), QString::fromLatin1(stranger.box.publicKey.toBase64()));
         put(devicePath(t.id), fields);
       },
       1, DekLaneGrantResult::targetKeyChanged},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FakeRingDevice& target = others.make(QStringLiteral("lane-%1").arg(++n));
    awaited(others.enter(target, kActiveStatus));
    c.arrange(target);
    const int before = commits();
    EXPECT_EQ(grant(c.version, target.id), c.expected);
    EXPECT_EQ(commits(), before);
  }
  const int before = commits();
  EXPECT_EQ(grant(1, QStringLiteral("ghost")), DekLaneGrantResult::targetNotFound);
  EXPECT_EQ(commits(), before);
}

}  // namespace
}  // namespace pv
