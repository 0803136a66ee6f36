#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "cloud/keys/manifest/anchor_beacon.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/testing/counting_random.h"

namespace pv {
namespace {

const Sodium& sodium() {
  static const Sodium instance(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
  return instance;
}

const QString kUser = QStringLiteral("user-1");

QByteArray text(const QByteArray& utf8) {
  QByteArray out(4, '\0');
  out[3] = static_cast<char>(utf8.size());
  out[2] = static_cast<char>(utf8.size() >> 8);
  return out + utf8;
}

AnchorBeaconFloorSeed seed() { return {9, {{1, QStringLiteral("doc-a")}, {2, QStringLiteral("doc-b")}}}; }

SecretBytes anchorKey(char fill = '\x61') { return SecretBytes::copyOf(QByteArray(32, fill)); }

const QByteArray kDigest(32, '\x0d');

TEST(AnchorBeacon, MacMessageIsTheLabelledFieldsWithDecimalIntegers) {
  EXPECT_EQ(buildAnchorBeaconMacMessage(3, 1, seed(), 2, kDigest),
            text("pennyvane/anchor-beacon/v2") + text("1") + text("2") + text("3") + text("9") + text("2") +
                text("doc-a") + text("1") + text("doc-b") + text("2") + text(kDigest.toBase64()));
  const AnchorBeacon beacon = mintAnchorBeaconMac(sodium(), 3, 1, seed(), anchorKey(), 2, kDigest);
  EXPECT_EQ(beacon.mac, sodium().authenticate(buildAnchorBeaconMacMessage(3, 1, seed(), 2, kDigest),
                                              anchorKey().span()));
  EXPECT_EQ(beacon.revokedDevicesDigest, kDigest);
  EXPECT_EQ(beacon.floorSeed, seed());
}

TEST(AnchorBeacon, MintingRefusesBrokenLimitsInOrder) {
  const std::string seedRule = "must be 1..5 strictly-increasing-by-documentUid entries (the D-016 fair-use cap)";
  AnchorBeaconFloorSeed six{1, {}};
  for (int i = 0; i < 6; ++i) six.entries << AnchorBeaconFloorEntry{1, QStringLiteral("d%1").arg(i)};
  struct Case {
    const char* what;
    std::int64_t counter, epoch, keyVersion;
    AnchorBeaconFloorSeed floorSeed;
    std::string field;
    std::string rule;
  };
  const Case cases[] = {
      {"all negative", -1, -1, -1, {}, "epoch", "must be >= 0"},
      {"key version and counter", -1, 0, -1, seed(), "keyVersion", "must be >= 0"},
      {"the counter", -1, 0, 0, seed(), "counter", "must be >= 0"},
      {"no entries", 0, 0, 0, {1, {}}, "floorSeed.entries", seedRule},
      {"six entries", 0, 0, 0, six, "floorSeed.entries", seedRule},
      {"out of order", 0, 0, 0, {1, {{1, QStringLiteral("b")}, {1, QStringLiteral("a")}}}, "floorSeed.entries",
       seedRule},
      {"one uid twice", 0, 0, 0, {1, {{1, QStringLiteral("a")}, {2, QStringLiteral("a")}}}, "floorSeed.entries",
       seedRule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      (void)mintAnchorBeaconMac(sodium(), c.counter, c.epoch, c.floorSeed, anchorKey(), c.keyVersion, kDigest);
      ADD_FAILURE() << "minted";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.rule(), c.rule);
    }
  }
}

TEST(AnchorBeacon, VerificationRefusesTamperedReplayedAndMovedBeacons) {
  const AnchorBeacon beacon = mintAnchorBeaconMac(sodium(), 4, 1, seed(), anchorKey(), 2, kDigest);
  const AnchorBeacon following = mintAnchorBeaconMac(sodium(), 5, 1, seed(), anchorKey(), 2, kDigest);
  const AnchorBeacon otherKeyVersion = mintAnchorBeaconMac(sodium(), 4, 1, seed(), anchorKey(), 3, kDigest);
  const auto altered = [&](const std::function<void(AnchorBeacon&)>& change) {
    AnchorBeacon copy = beacon;
    change(copy);
    return copy;
  };
  struct Case {
    const char* what;
    AnchorBeacon beacon;
    char key;
    bool verifies;
  };
  const Case cases[] = {
      {"as minted", beacon, '\x61', true},
      {"the epoch", altered([](auto& b) { b.epoch = 2; }), '\x61', false},
      {"the key version", altered([](auto& b) { b.keyVersion = 3; }), '\x61', false},
      {"the counter", altered([](auto& b) { b.counter = 5; }), '\x61', false},
      {"the floor's manifest version", altered([](auto& b) { b.floorSeed.manifestVersion = 10; }), '\x61', false},
      {"an entry's uid", altered([](auto& b) { b.floorSeed.entries[1].documentUid = QStringLiteral("doc-c"); }),
       '\x61', false},
      {"an entry's DEK version", altered([](auto& b) { b.floorSeed.entries[0].dekVersion = 7; }), '\x61', false},
      {"an entry dropped", altered([](auto& b) { b.floorSeed.entries.removeLast(); }), '\x61', false},
      {"the digest", altered([](auto& b) { b.revokedDevicesDigest[0] = 'x'; }), '\x61', false},
      {"counter 5's MAC on counter 4", altered([&](auto& b) { b.mac = following.mac; }), '\x61', false},
      {"key version 3's MAC on version 2", altered([&](auto& b) { b.mac = otherKeyVersion.mac; }), '\x61', false},
      {"another account's anchor key", beacon, '\x62', false},
      {"a MAC of 31 bytes", altered([](auto& b) { b.mac.chop(1); }), '\x61', false},
      {"a negative counter", altered([](auto& b) { b.counter = -1; }), '\x61', false},
      {"a negative epoch", altered([](auto& b) { b.epoch = -1; }), '\x61', false},
      {"no floor entries", altered([](auto& b) { b.floorSeed.entries.clear(); }), '\x61', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verifyAnchorBeaconMac(sodium(), c.beacon, anchorKey(c.key)), c.verifies);
  }
  EXPECT_FALSE(verifyAnchorBeaconMac(sodium(), beacon, SecretBytes::copyOf(QByteArray(31, '\x61'))));
  EXPECT_FALSE(verifyAnchorBeaconMac(sodium(), beacon, SecretBytes()));
}

struct Delivery {
  KeyPair recipient = sodium().boxKeyPair();
  KeyPair approver = sodium().signKeyPair();
  QByteArray sealed;
  AnchorKeyProvenanceAttestation attestation;

  explicit Delivery(const QByteArray& key = QByteArray(32, '\x5e')) { seal(key, recipient.publicKey); }
  void seal(const QByteArray& key, const QByteArray& to) {
    sealed = sodium().sealBox(key, to);
    sign(approver, kUser, 3);
  }
  void sign(const KeyPair& by, const QString& user, std::int64_t version) {
    attestation.signature = sodium().signDetached(buildAnchorKeyProvenanceMessage(user, version, sealed), by.secretKey);
  }
};

std::string opened(const Delivery& d, std::int64_t version = 3, const QString& user = kUser,
                   const QByteArray* approverKey = nullptr, const QByteArray* boxPublicKey = nullptr) {
  const QByteArray& box = boxPublicKey ? *boxPublicKey : d.recipient.publicKey;
  const QByteArray& approver = approverKey ? *approverKey : d.approver.publicKey;
  const AnchorKeyDeliveryResult result =
      openAnchorKeyDelivery(sodium(), user, d.attestation, box, d.recipient.secretKey, version, d.sealed, approver);
  if (const auto* refused = std::get_if<AnchorKeyDeliveryQuarantined>(&result)) return refused->reason.toStdString();
  const SecretBytes& key = std::get<AnchorKeyDelivered>(result).anchorKey;
  return key.equals(QByteArray(32, '\x5e')) ? "delivered" : "another key";
}

TEST(AnchorKeyDelivery, OpensOnlyASealedKeyItsApproverSignedForThisDevice) {
  const std::string provenance = "provenance attestation failed verification";
  EXPECT_EQ(buildAnchorKeyProvenanceMessage(kUser, 3, QByteArray("\x01\x02", 2)),
            text("pennyvane/anchor-key-provenance/v1") + text("user-1") + text("3") + text("AQI="));

  const Delivery good;
  EXPECT_EQ(opened(good), "delivered");
  EXPECT_TRUE(verifyAnchorKeyProvenance(sodium(), kUser, good.attestation, 3, good.sealed, good.approver.publicKey));

  Delivery tampered;
  tampered.sealed[60] = static_cast<char>(tampered.sealed[60] ^ 1);
  EXPECT_EQ(opened(tampered), provenance);

  Delivery badSignature;
  badSignature.attestation.signature[0] = static_cast<char>(badSignature.attestation.signature[0] ^ 1);
  EXPECT_EQ(opened(badSignature), provenance);

  Delivery otherApprover;
  otherApprover.sign(sodium().signKeyPair(), kUser, 3);
  EXPECT_EQ(opened(otherApprover), provenance);
  const QByteArray otherKey = sodium().signKeyPair().publicKey;
  EXPECT_EQ(opened(good, 3, kUser, &otherKey), provenance);
  const QByteArray shortKey = good.approver.publicKey.first(31);
  EXPECT_EQ(opened(good, 3, kUser, &shortKey), provenance);
  EXPECT_EQ(opened(good, 4), provenance);
  EXPECT_EQ(opened(good, 3, QStringLiteral("user-2")), provenance);

  // Signed as it should be, but sealed to another device.
  Delivery elsewhere;
  elsewhere.seal(QByteArray(32, '\x5e'), sodium().boxKeyPair().publicKey);
  EXPECT_EQ(opened(elsewhere), "seal open failed: authenticated decryption failed");
  const QByteArray shortBoxKey = good.recipient.publicKey.first(31);
  EXPECT_EQ(opened(good, 3, kUser, nullptr, &shortBoxKey),
            "seal open failed: publicKey.length: must be exactly 32 bytes");

  EXPECT_EQ(opened(Delivery(QByteArray(16, '\x5e'))), "unexpected K_anchor length: 16");
  EXPECT_EQ(opened(Delivery(QByteArray(33, '\x5e'))), "unexpected K_anchor length: 33");
}

}  // namespace
}  // namespace pv
