#include "cloud/keys/stores/trusted_device_registry.h"

#include <gtest/gtest.h>

#include "cloud/keys/tests/keychain_fixture.h"
#include "core/crypto/sodium_library.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::await;
using testsupport::failureText;
using Keys = std::map<QString, QByteArray>;

class TrustedDeviceRegistryTest : public testsupport::KeychainFixture {
 protected:
  std::optional<TrustOrigin> originOf(const QString& device) {
    const std::optional<QString> text = stored(QStringLiteral("pv_sync.trusted_devices.origins.u1"));
    if (!text) return std::nullopt;
    const auto origins = decodeTrustOrigins(*text);
    const auto found = origins.find(device);
    return found == origins.end() ? std::nullopt : std::optional<TrustOrigin>(found->second.origin);
  }
  RevokedDevice revokedOf(const QString& device, const QByteArray& key, std::int64_t version = 7) {
    return RevokedDevice{device, signKeyFingerprintHex(*sodium, key), version};
  }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(store());
  TrustedDeviceRegistry registry{kv, sodium};
  const QString u = QStringLiteral("u1");
  const QString a = QStringLiteral("deviceA");
  const QString b = QStringLiteral("deviceB");
  const QByteArray k1 = sodium->signKeyPair().publicKey;
  const QByteArray k2 = sodium->signKeyPair().publicKey;
};

TEST_F(TrustedDeviceRegistryTest, TheBoxKeyCountsOnlyWhenRecordedWithTheTrustedSigningKey) {
  const QByteArray box1(32, '1');
  const QByteArray box2(32, '2');
  EXPECT_FALSE(await(registry.isTrusted(u, a, k1)));
  EXPECT_EQ(await(registry.checkBoxKey(u, a, box1)), BoxKeyCheck::notRecorded);
  await(registry.trust(u, a, k1, TrustOrigin::approvedByMe, box1));
  EXPECT_TRUE(await(registry.isTrusted(u, a, k1)));
  EXPECT_FALSE(await(registry.isTrusted(u, a, k2)));
  EXPECT_EQ(await(registry.boxKeyOf(u, a)), box1);
  EXPECT_EQ(await(registry.checkBoxKey(u, a, box1)), BoxKeyCheck::matches);
  EXPECT_EQ(await(registry.checkBoxKey(u, a, box2)), BoxKeyCheck::mismatch);
  // A box key recorded with an earlier signing key is no box key.
  const QString boxItem = QStringLiteral("pv_sync.trusted_devices.box_keys.u1");
  const std::optional<QString> boxes = stored(boxItem);
  await(registry.trust(u, a, k2, TrustOrigin::approvedByMe));
  await(kv->write(boxItem, *boxes));
  EXPECT_EQ(await(registry.boxKeyOf(u, a)), std::nullopt);
  EXPECT_EQ(await(registry.checkBoxKey(u, a, box1)), BoxKeyCheck::notRecorded);
}

TEST_F(TrustedDeviceRegistryTest, AnOriginOnlyRisesForOneKeyAndANewKeyResetsIt) {
  using O = TrustOrigin;
  struct Case {
    const char* name;
    O first;
    O second;
    bool newKey;
    O expected;
  } cases[] = {
      {"approver, then peer-verified", O::approverOfMe, O::peerVerified, false, O::approverOfMe},
      {"peer-verified, then approver", O::peerVerified, O::approverOfMe, false, O::approverOfMe},
      {"self, then approved by me: a tie keeps the old", O::self, O::approvedByMe, false, O::self},
      {"peer-verified, then self", O::peerVerified, O::self, false, O::self},
      {"a new key takes a weaker origin", O::approverOfMe, O::peerVerified, true, O::peerVerified},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const QString& key : storedKeys()) keychain->remove(key).waitForFinished();
    EXPECT_EQ(await(registry.trust(u, a, k1, each.first)), TrustResult::trusted);
    EXPECT_EQ(await(registry.trust(u, a, each.newKey ? k2 : k1, each.second)), TrustResult::trusted);
    EXPECT_EQ(originOf(a), each.expected);
    EXPECT_EQ(await(registry._readAll(u)), (Keys{{a, each.newKey ? k2 : k1}}));
  }
  EXPECT_EQ(trustOriginStrength(O::approverOfMe), 2);
  EXPECT_EQ(trustOriginStrength(O::peerVerified), 0);
}

TEST_F(TrustedDeviceRegistryTest, BoxKeysFollowTheLastTrust) {
  const QByteArray box(32, 'b');
  await(registry.trust(u, a, k1, TrustOrigin::peerVerified, box));
  auto boxes = decodeTrustedBoxKeys(*stored(QStringLiteral("pv_sync.trusted_devices.box_keys.u1")));
  ASSERT_EQ(boxes.count(a), 1U);
  EXPECT_EQ(boxes[a].box, box);
  EXPECT_EQ(boxes[a].sign, k1);
  await(registry.trust(u, a, k1, TrustOrigin::peerVerified));
  EXPECT_TRUE(decodeTrustedBoxKeys(*stored(QStringLiteral("pv_sync.trusted_devices.box_keys.u1"))).empty());
}

TEST_F(TrustedDeviceRegistryTest, ApproversOfMeLeaveOutAnOriginOfAnOlderKey) {
  await(registry.trust(u, a, k1, TrustOrigin::approverOfMe));
  await(registry.trust(u, b, k2, TrustOrigin::approverOfMe));
  await(registry.trust(u, QStringLiteral("deviceC"), sodium->signKeyPair().publicKey, TrustOrigin::peerVerified));
  EXPECT_EQ(await(registry.approversOfMe(u)), (Keys{{a, k1}, {b, k2}}));
  // The trusted key moves on without its origin entry (a write cut short).
  put(QStringLiteral("pv_sync.trusted_devices.u1"),
      QStringLiteral("{\"deviceA\":\"%1\",\"deviceB\":\"%2\"}")
          .arg(QString::fromLatin1(k2.toBase64()), QString::fromLatin1(k2.toBase64())));
  EXPECT_EQ(await(registry.approversOfMe(u)), (Keys{{b, k2}}));
}

TEST_F(TrustedDeviceRegistryTest, RevokeRemovesTheDeviceFromEveryMapButKeepsTombstones) {
  await(registry.trust(u, a, k1, TrustOrigin::approverOfMe, QByteArray(32, 'b')));
  await(registry.trust(u, b, k2, TrustOrigin::peerVerified));
  await(registry.tombstone(u, revokedOf(QStringLiteral("old"), sodium->signKeyPair().publicKey)));
  await(registry.revoke(u, a));
  EXPECT_EQ(await(registry._readAll(u)), (Keys{{b, k2}}));
  EXPECT_TRUE(decodeTrustedBoxKeys(*stored(QStringLiteral("pv_sync.trusted_devices.box_keys.u1"))).empty());
  EXPECT_FALSE(originOf(a).has_value());
  EXPECT_EQ(await(registry.allTombstones(u)).size(), 1);
  const auto before = snapshot();
  await(registry.revoke(u, QStringLiteral("unknown")));
  EXPECT_EQ(snapshot(), before) << "nothing to remove: nothing written";
}

TEST_F(TrustedDeviceRegistryTest, ATombstonedKeyIsNeverTrustedUnderAnyDeviceId) {
  await(registry.tombstone(u, revokedOf(QStringLiteral("old"), k1)));
  for (const QString& device : {QStringLiteral("old"), a, b}) {
    for (const TrustOrigin origin : {TrustOrigin::approvedByMe, TrustOrigin::peerVerified}) {
      const auto before = snapshot();
      EXPECT_EQ(await(registry.trust(u, device, k1, origin, QByteArray(32, 'b'))), TrustResult::refusedTombstoned)
          << qPrintable(device);
      EXPECT_EQ(snapshot(), before) << "a refused trust writes nothing: " << qPrintable(device);
      EXPECT_FALSE(await(registry.isTrusted(u, device, k1)));
    }
  }
  EXPECT_EQ(await(registry.trust(u, a, k2, TrustOrigin::approvedByMe)), TrustResult::trusted);
}

TEST_F(TrustedDeviceRegistryTest, PruneRevokedRevokesAndTombstonesOthersAndReportsThisDevice) {
  const QString self = QStringLiteral("self");
  const QByteArray selfKey = sodium->signKeyPair().publicKey;
  const QByteArray kc = sodium->signKeyPair().publicKey;
  const QString c = QStringLiteral("deviceC");
  await(registry.trust(u, self, selfKey, TrustOrigin::self));
  await(registry.trust(u, a, k1, TrustOrigin::approverOfMe));
  await(registry.trust(u, c, kc, TrustOrigin::peerVerified));
  const QList<RevokedDevice> revoked{revokedOf(self, selfKey, 4), revokedOf(a, k1, 5),
                                     revokedOf(c, sodium->signKeyPair().publicKey, 6),
                                     revokedOf(QStringLiteral("gone"), k2, 7)};
  EXPECT_TRUE(await(registry.pruneRevoked(sodium, u, self, revoked)));
  EXPECT_EQ(await(registry._readAll(u)), (Keys{{self, selfKey}, {c, kc}}))
      << "this device keeps its trust; a device whose current key differs keeps it";
  EXPECT_EQ(await(registry.allTombstones(u)), (QList<RevokedDevice>{revoked[1], revoked[2], revoked[3]}));
  EXPECT_FALSE(await(registry.isTombstoned(u, selfKey)));
  EXPECT_TRUE(await(registry.isTombstoned(u, k1)));
  EXPECT_FALSE(await(registry.pruneRevoked(sodium, u, self, {revoked[1]})));
  EXPECT_EQ(await(registry.allTombstones(u)).size(), 3) << "a fingerprint is tombstoned once";
}

TEST_F(TrustedDeviceRegistryTest, WithoutALibraryNothingIsTombstoned) {
  await(registry.tombstone(u, revokedOf(a, k1)));
  TrustedDeviceRegistry blind(kv);
  EXPECT_FALSE(await(blind.isTombstoned(u, k1)));
  EXPECT_TRUE(await(blind.isTombstonedFingerprint(u, signKeyFingerprintHex(*sodium, k1))));
}

// Any program of the user can write these items: the strict maps fail
// every reader, the tolerant ones read as empty and are replaced whole.
TEST_F(TrustedDeviceRegistryTest, StoredMapsReadStrictlyOrTolerantlyAsTheirKindSays) {
  struct Case {
    const char* name;
    const char* item;
    QString text;
    bool fails;
  } cases[] = {
      {"trusted keys not JSON", "pv_sync.trusted_devices.u1", QStringLiteral("{"), true},
      {"trusted keys an array", "pv_sync.trusted_devices.u1", QStringLiteral("[]"), true},
      {"trusted key a number", "pv_sync.trusted_devices.u1", QStringLiteral("{\"d\":1}"), true},
      {"trusted key not Base64", "pv_sync.trusted_devices.u1", QStringLiteral("{\"d\":\"***\"}"), true},
      {"tombstone without a version", "pv_sync.trusted_devices.tombstones.u1",
       QStringLiteral("{\"ab\":{\"deviceId\":\"d\"}}"), true},
      {"tombstone version a fraction", "pv_sync.trusted_devices.tombstones.u1",
       QStringLiteral("{\"ab\":{\"deviceId\":\"d\",\"revokedAtManifestVersion\":1.5}}"), true},
      {"origin of an unknown name", "pv_sync.trusted_devices.origins.u1",
       QStringLiteral("{\"deviceZ\":{\"origin\":\"friend\",\"sign\":\"AAAA\"}}"), false},
      {"box keys not JSON", "pv_sync.trusted_devices.box_keys.u1", QStringLiteral("nope"), false},
      {"box key without its signing key", "pv_sync.trusted_devices.box_keys.u1",
       QStringLiteral("{\"deviceZ\":{\"box\":\"AAAA\"}}"), false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const QString& key : storedKeys()) keychain->remove(key).waitForFinished();
    put(QString::fromLatin1(each.item), each.text);
    const std::string failure = failureText(registry.trust(u, a, k1, TrustOrigin::peerVerified, QByteArray(32, 'b')));
    EXPECT_EQ(!failure.empty(), each.fails) << failure;
    if (each.fails) continue;
    EXPECT_EQ(originOf(a), TrustOrigin::peerVerified);
    const auto origins = decodeTrustOrigins(*stored(QStringLiteral("pv_sync.trusted_devices.origins.u1")));
    const auto boxes = decodeTrustedBoxKeys(*stored(QStringLiteral("pv_sync.trusted_devices.box_keys.u1")));
    EXPECT_EQ(origins.size(), 1U) << "rewritten with only the device it trusts";
    EXPECT_EQ(boxes.size(), 1U);
  }
}

}  // namespace
}  // namespace pv
