#include "cloud/keys/services/account_recovery_flow.h"

#include <gtest/gtest.h>

#include <functional>

#include "cloud/keys/escrow/key_escrow.h"
#include "cloud/keys/stores/sync_dek_provisioner.h"
#include "cloud/keys/tests/recovery_fixture.h"
#include "core/crypto/recovery_code.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;
using Fault = testing::FakeDocumentStore::Fault;

const QString kRecoveryMark = QStringLiteral("pv_sync.account_key_recovery_provenance.u1");

class AccountRecovery : public testsupport::RecoveryFixture {
 protected:
  static QString reasonOf(const AccountRecoveryFlowResult& result) {
    const auto* refused = std::get_if<AccountRecoveryFlowQuarantined>(&result);
    return refused ? refused->reason : QStringLiteral("<not quarantined>");
  }
  // Flips a bit of a stored Base64 field.
  void tamper(const std::string& path, const char* name, int index) {
    FirestoreFields fields = *stored(path);
    QByteArray bytes = QByteArray::fromBase64(fields.find(QString::fromLatin1(name))->as<QString>()->toLatin1());
    bytes[index] = static_cast<char>(bytes[index] ^ 1);
    fields.set(QString::fromLatin1(name), QString::fromLatin1(bytes.toBase64()));
    put(path, fields);
  }
  [[nodiscard]] SyncDekProvisioner provisioner() const { return SyncDekProvisioner(kUid, kDoc, sodium, mine.kv, devices); }
  [[nodiscard]] bool noHashOnThisThread() const {
    for (const testing::PasswordHashCall& call : hash->calls()) {
      if (call.thread == std::this_thread::get_id()) return false;
    }
    return true;
  }
};

TEST_F(AccountRecovery, TheCodeRestoresTheKeysAndActivatesThisComputer) {
  const AccountRecoveryFlowResult result = recover(code);
  EXPECT_EQ(result, AccountRecoveryFlowResult(AccountRecoveryFlowRecovered{}));
  EXPECT_TRUE(collectedAllZero());
  EXPECT_EQ(collected.size(), 3U) << "account, anchor and cabinet keys";
  EXPECT_TRUE(noHashOnThisThread());

  const SharedAccountKeyRecord account = awaited(accountKeys->read(kUid));
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->publicKey, others.account().publicKey);
  EXPECT_EQ(account->accountKeyVersion, 1);
  EXPECT_TRUE(awaited(anchorKeys->read(kUid))->key.equals(anchorKey.view()));
  EXPECT_TRUE(awaited(cabinetKeys->read(kUid))->key.equals(cabinetKey.view()));
  EXPECT_TRUE(awaited(accountKeys->wasObtainedViaRecovery(kUid)));
  for (const char* collection : {"recovery_wrapped_privkey", "recovery_wrapped_anchor", "recovery_wrapped_cabinet"}) {
    EXPECT_TRUE(usedFlag(collection)) << collection;
  }

  const std::optional<DeviceEnrollmentRecord> entry = awaited(ring->fetchDevice(deviceId, kUid));
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(entry->status, QStringLiteral("active"));
  EXPECT_EQ(entry->os, QStringLiteral("Linux"));
  EXPECT_EQ(entry->model, kModel);
  // The wrap to itself opens with its own box key, signed as its own approver.
  const std::optional<WrappedAccountPrivkeyWire> wrap =
      awaited(escrow->fetchWrappedAccountPrivkeyAtVersion(1, deviceId, kUid));
  ASSERT_TRUE(wrap.has_value());
  EXPECT_EQ(wrap->approverDeviceId, deviceId);
  const SharedKeyPair box = awaited(devices->read(sodium, kUid));
  const SharedKeyPair sign = awaited(devices->readSignKeyPair(sodium, kUid));
  const AccountPrivkeyProvenance provenance{kUid,         deviceId,       deviceId,        1,
                                            account->publicKey, box->publicKey, sign->publicKey, wrap->sealed};
  EXPECT_TRUE(verifyAccountPrivkeyProvenance(*sodium, provenance, wrap->provenanceSig, sign->publicKey));
  EXPECT_TRUE(std::holds_alternative<AccountPrivkeyUnwrapped>(unwrapAccountPrivkeyFromDevice(
      *sodium, *box, deviceId, kUid, account->publicKey, WrappedAccountPrivkey{kUid, wrap->sealed})));
}

// Each ends with the reason and leaves this keychain and the store as they
// were (the restored bytes zeroed).
TEST_F(AccountRecovery, BadEscrowsAndServedKeysStoreNothing) {
  const SecretBytes strangerKey = SecretBytes::copyOf(QByteArray(32, '\x77'));
  const Sodium minting(std::make_shared<const SodiumSecureRandom>(), std::make_shared<testing::RecordingPasswordHash>());
  struct Case {
    const char* name;
    std::function<void()> setUp;
    QString typed;  // empty: the enrolled code
    QString reason;
    bool prefix = false;
  };
  const Case cases[] = {
      {"a tampered blob", [&] { tamper("recovery_wrapped_privkey/1", "wrapped", 30); }, {},
       QStringLiteral("MAC verification failed"), true},
      {"another account's blob under this code",
       [&] {
         const SecretBytes codeBytes = SecretBytes::copyOf(*decodeRecoveryCode(code, 32));
         const KeyEscrowBlob blob =
             mintKeyEscrowBlob(minting, strangerKey, 1, KeyEscrowPurpose::accountPrivkey, codeBytes);
         awaited(escrow->createRecoveryWrappedPrivkey(blob, kNow, kUid));
       },
       {}, QString::fromUtf8(recovery_reason::kServedKeyMismatch)},
      {"already used on a second computer",
       [&] {
         testsupport::MemoryKeychain first;
         auto flow = accountRecoveryFlowOver(escrow, anchors, nullptr, lanes, ring, sodium, first.kv, clock);
         const QString firstId = awaited(DeviceKeyStore(first.kv).ensureDeviceId(kUid));
         ASSERT_TRUE(std::holds_alternative<AccountRecoveryFlowRecovered>(
             awaited(flow->run(firstId, code, kModel, kLinux, kUid))));
       },
       {}, QString::fromUtf8(recovery_reason::kAlreadyUsed)},
      {"another code", [] {}, encodeRecoveryCode(QByteArray(32, '\x11')), QStringLiteral("MAC verification failed"),
       true},
      {"a served escrow public key of other bytes",
       [&] {
         put("escrowPublicKey/1", FirestoreFields{{"escrowPublicKey", QString::fromLatin1(QByteArray(32, 'k').toBase64())},
                                                  {"accountKeyVersion", 1}});
       },
       {}, QString::fromUtf8(recovery_reason::kServedKeyMismatch)},
      {"a served escrow public key of another version",
       [&] {
         put("escrowPublicKey/1",
             FirestoreFields{{"escrowPublicKey", QString::fromLatin1(others.account().publicKey.toBase64())},
                             {"accountKeyVersion", 2}});
       },
       {}, recovery_reason::noPublishedKey(1)},
      {"a newer account key held here",
       [&] {
         const KeyPair newer = generateAccountKeyPair(*sodium);
         ASSERT_TRUE(awaited(accountKeys->write(2, kUid, newer.publicKey, newer.secretKey)));
       },
       {}, QString::fromUtf8(recovery_reason::kHoldsOtherKey)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh account each time: the store and both keychains start anew.
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    for (const auto& [name, value] : mine.items()) awaited(mine.secrets->remove(name));
    deviceId = awaited(devices->ensureDeviceId(kUid));
    awaited(others.enter(*lost, QStringLiteral("active")));
    awaited(others.mintAccount(*lost));
    for (const auto& [name, value] : lostKeychain.items()) awaited(lostKeychain.secrets->remove(name));
    code = enrol();
    collected.clear();
    c.setUp();
    const std::map<QString, QString> keychainBefore = mine.items();
    const std::vector<std::string> cloudBefore = cloud();

    const AccountRecoveryFlowResult result = recover(c.typed.isEmpty() ? code : c.typed);
    if (c.prefix) {
      EXPECT_TRUE(reasonOf(result).startsWith(c.reason)) << reasonOf(result).toStdString();
    } else {
      EXPECT_EQ(reasonOf(result), c.reason);
    }
    EXPECT_EQ(mine.items(), keychainBefore);
    EXPECT_EQ(cloud(), cloudBefore);
    EXPECT_TRUE(collectedAllZero());
  }
  EXPECT_TRUE(noHashOnThisThread());
}

TEST_F(AccountRecovery, ADeviceIdHeldInTheRingWithOtherKeysWritesNothingToTheRing) {
  const testing::FakeRingDevice& impostor = others.make(QStringLiteral("impostor"));
  awaited(others.enter(deviceId, impostor.box.publicKey, impostor.sign.publicKey, QStringLiteral("pending")));
  const auto ringDocuments = [this] {
    std::vector<std::string> lines;
    for (const std::string& line : cloud()) {
      if (line.find("/devices/") != std::string::npos || line.find("/wrapped_privkeys/") != std::string::npos) {
        lines.push_back(line);
      }
    }
    return lines;
  };
  const std::vector<std::string> before = ringDocuments();

  EXPECT_EQ(recover(code), AccountRecoveryFlowResult(AccountRecoveryFlowIdentityMismatch{}));
  EXPECT_TRUE(collectedAllZero());
  EXPECT_EQ(ringDocuments(), before);
}

TEST_F(AccountRecovery, TheBoundDocumentsKeyIsRestoredOnlyWhenABeaconVouchesForIt) {
  enum class Want { restored, forged, unanchored };
  struct Case {
    const char* name;
    std::function<void()> publish;
    Want want;
  };
  const SecretBytes strangerAnchor = SecretBytes::copyOf(QByteArray(32, '\x01'));
  const Case cases[] = {
      {"escrow and beacon", [&] { publishDocument(1); }, Want::restored},
      {"an unverifiable newer beacon above the good one",
       [&] {
         publishDocument(1);
         putBeacon(2, kDoc, 1, strangerAnchor);
       },
       Want::restored},
      {"a forged anchor MAC", [&] { publishDocument(1, true); }, Want::forged},
      {"the newest verified beacon lists another document",
       [&] { publishDocument(1, false, QStringLiteral("doc-0")); }, Want::unanchored},
      {"no beacon verifies",
       [&] {
         publishDocument(1);
         putBeacon(1, kDoc, 1, strangerAnchor);
       },
       Want::unanchored},
      {"no beacon at all", [] {}, Want::unanchored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& path : storedPaths()) {
      if (path.find("/dek_escrow/") != std::string::npos || path.find("/recovery_anchor/") != std::string::npos) {
        store.removeDocument(path);
      }
    }
    for (const auto& [name, value] : mine.items()) {
      if (name.startsWith(QLatin1String("pv_sync.dek_")) || name.startsWith(QLatin1String("pv_sync.wrapped_dek"))) {
        awaited(mine.secrets->remove(name));
      }
    }
    c.publish();
    AppDatabase* document = database ? database.get() : openDocument();
    collected.clear();
    // Past the first case this computer resumes: the code is not needed.
    const AccountRecoveryFlowResult result = recover(&c == &cases[0] ? code : QString(), document);
    const auto* recovered = std::get_if<AccountRecoveryFlowRecovered>(&result);
    ASSERT_NE(recovered, nullptr) << reasonOf(result).toStdString();
    EXPECT_EQ(recovered->localDocumentUid, kDoc);
    EXPECT_TRUE(collectedAllZero());
    switch (c.want) {
      case Want::restored: {
        EXPECT_EQ(*recovered, (AccountRecoveryFlowRecovered{kDoc, kDoc, false, false}));
        const std::set<std::int64_t> versions = awaited(provisioner().heldDekVersions());
        ASSERT_EQ(versions.size(), 1U);
        EXPECT_TRUE(awaited(provisioner().dekForVersion(*versions.begin()))->equals(dek.view()));
        EXPECT_FALSE(awaited(provisioner().isRefused()));
        break;
      }
      case Want::forged:
        EXPECT_EQ(*recovered, (AccountRecoveryFlowRecovered{kDoc, std::nullopt, true, false}));
        EXPECT_TRUE(awaited(provisioner().heldDekVersions()).empty());
        EXPECT_TRUE(awaited(provisioner().isRefused()));
        break;
      case Want::unanchored:
        EXPECT_EQ(*recovered, (AccountRecoveryFlowRecovered{kDoc, std::nullopt, false, true}));
        EXPECT_TRUE(awaited(provisioner().heldDekVersions()).empty());
        EXPECT_TRUE(awaited(provisioner().isRefused()));
        break;
    }
  }
}

TEST_F(AccountRecovery, AfterTheKeysWereStoredTheFlowResumesWithoutTheCode) {
  struct Case {
    const char* name;
    bool keyStored;
    std::optional<AccountRecoveryFlowResult> want;  // none: recovered and active
  };
  const Case cases[] = {
      {"keys and mark stored, not yet in the ring", true, std::nullopt},
      {"the mark left without its key", false,
       AccountRecoveryFlowResult(AccountRecoveryFlowQuarantined{QString::fromUtf8(kInconsistentRecoveryState)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : mine.items()) {
      if (name.startsWith(QLatin1String("pv_sync.account_"))) awaited(mine.secrets->remove(name));
    }
    if (c.keyStored) {
      ASSERT_TRUE(awaited(
          accountKeys->write(1, kUid, others.account().publicKey, others.account().secretKey)));
    }
    awaited(accountKeys->markObtainedViaRecovery(kUid));
    const std::size_t derivations = hash->callCount();
    const std::vector<std::string> escrowsBefore = cloud();
    collected.clear();

    const AccountRecoveryFlowResult result = recover(QString());
    EXPECT_EQ(hash->callCount(), derivations) << "no code, no escrow touched";
    EXPECT_TRUE(collectedAllZero());
    if (c.want) {
      EXPECT_EQ(result, *c.want);
      EXPECT_EQ(cloud(), escrowsBefore);
      continue;
    }
    EXPECT_EQ(result, AccountRecoveryFlowResult(AccountRecoveryFlowRecovered{}));
    EXPECT_FALSE(usedFlag("recovery_wrapped_privkey"));
    EXPECT_EQ(awaited(ring->fetchDevice(deviceId, kUid))->status, QStringLiteral("active"));

    // Active already: a further run rewrites nothing.
    const int commits = store.requests(testing::FakeDocumentStore::kCommit);
    EXPECT_EQ(recover(QString()), AccountRecoveryFlowResult(AccountRecoveryFlowRecovered{}));
    EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);
  }
}

TEST_F(AccountRecovery, AStoreFailurePassesOnWithTheRestoredBytesZeroed) {
  // The first read by document is the served escrow public key.
  store.failNext(Fault{Fault::Kind::serverError, {}, 403}, 1, testing::FakeDocumentStore::kGet);
  const std::map<QString, QString> keychainBefore = mine.items();
  EXPECT_THROW((void)recover(code), RestTransportFailure);
  ASSERT_FALSE(collected.empty());
  EXPECT_TRUE(collectedAllZero());
  EXPECT_EQ(mine.items(), keychainBefore);
}

}  // namespace
}  // namespace pv
