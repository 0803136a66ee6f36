#include "cloud/keys/services/account_reanchor_ceremony.h"

#include <gtest/gtest.h>

#include <functional>

#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/tests/recovery_fixture.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;

class ReAnchor : public testsupport::RecoveryFixture {
 protected:
  // This computer as a recovery leaves it: the account and anchor keys
  // with the recovery mark, and an entry in the ring.
  void recoveredHere(bool withAnchor = true, const QString& status = QStringLiteral("active")) {
    ASSERT_TRUE(awaited(accountKeys->write(1, kUid, others.account().publicKey, others.account().secretKey)));
    awaited(accountKeys->markObtainedViaRecovery(kUid));
    if (withAnchor) {
      ASSERT_TRUE(awaited(anchorKeys->write(kUid, anchorKey, 1)));
    }
    if (!status.isEmpty()) {
      const SharedKeyPair box = awaited(devices->ensureKeyPair(sodium, kUid));
      const SharedKeyPair sign = awaited(devices->ensureSignKeyPair(sodium, kUid));
      awaited(others.enter(deviceId, box->publicKey, sign->publicKey, status));
    }
  }
  [[nodiscard]] RevokedDevice revoked(const char* id, std::int64_t at, char fingerprint = 'a') const {
    return RevokedDevice{QString::fromLatin1(id), QString(64, QLatin1Char(fingerprint)), at};
  }
  // The manifest `version` signed by the lost device, with its revoked list.
  void putManifest(std::int64_t version, const QList<RevokedDevice>& revokedDevices = {}) {
    const DocumentManifest manifest = signDocumentManifest(*sodium, {{kDoc, 1}}, version, 0, revokedDevices,
                                                           lost->id, lost->sign.secretKey, kUid);
    put("manifest/" + std::to_string(version), documentManifestToMap(manifest));
  }
  [[nodiscard]] AccountReAnchorPrepareResult prepare() { return awaited(ceremony.prepare(deviceId, kUid)); }
  [[nodiscard]] AccountReAnchorNeedsAffirmation prepared() {
    AccountReAnchorPrepareResult result = prepare();
    if (auto* ready = std::get_if<AccountReAnchorNeedsAffirmation>(&result)) return *ready;
    throw std::runtime_error("prepare did not ask for affirmation");
  }
  [[nodiscard]] AccountReAnchorAffirmResult affirm(const AccountReAnchorNeedsAffirmation& ready) {
    return awaited(ceremony.affirm(ready, deviceId, kUid));
  }
  static QString notMetReason(const AccountReAnchorPrepareResult& result) {
    if (const auto* notMet = std::get_if<AccountReAnchorPreconditionsNotMet>(&result)) return notMet->reason;
    if (const auto* unverifiable = std::get_if<AccountReAnchorRevokedListUnverifiable>(&result)) {
      return QStringLiteral("unverifiable: ") + unverifiable->reason;
    }
    if (std::holds_alternative<AccountReAnchorNoValidBeacon>(result)) return QStringLiteral("no valid beacon");
    return QStringLiteral("needs affirmation");
  }

  AccountReAnchorCeremony ceremony{anchors, registry, ring, sodium, deviceId, mine.kv};
  DocumentManifestFloorStore floors{mine.kv};
};

TEST_F(ReAnchor, PrepareRefusesUntilThisDeviceMayReAnchor) {
  const SecretBytes stranger = SecretBytes::copyOf(QByteArray(32, '\x01'));
  struct Case {
    const char* name;
    std::function<void()> setUp;
    QString want;
  };
  const Case cases[] = {
      {"not recovered", [] {}, QString::fromUtf8(reanchor_reason::kNotRecovered)},
      {"no anchor key", [&] { recoveredHere(false); }, QString::fromUtf8(reanchor_reason::kNoAnchorKey)},
      {"not in the ring", [&] { recoveredHere(true, {}); }, QString::fromUtf8(reanchor_reason::kNotActive)},
      {"pending in the ring", [&] { recoveredHere(true, QStringLiteral("pending")); },
       QString::fromUtf8(reanchor_reason::kNotActive)},
      {"no beacon", [&] { recoveredHere(); }, QStringLiteral("no valid beacon")},
      {"no beacon the held key verifies",
       [&] {
         recoveredHere();
         putBeacon(1, kDoc, 1, stranger);
       },
       QStringLiteral("no valid beacon")},
      {"the coupled manifest is gone",
       [&] {
         recoveredHere();
         putBeacon(1, kDoc, 1, anchorKey, 0, 1, {revoked("d1", 1)});
       },
       QStringLiteral("unverifiable: ") + QString::fromUtf8(reanchor_reason::kManifestGone)},
      {"the coupled manifest does not decode",
       [&] {
         recoveredHere();
         putBeacon(1, kDoc, 1, anchorKey, 0, 1, {revoked("d1", 1)});
         put("manifest/1", FirestoreFields{{"manifestVersion", 1}});
       },
       QStringLiteral("unverifiable: ") + QString::fromUtf8(reanchor_reason::kManifestUndecodable)},
      {"the coupled manifest lists other devices",
       [&] {
         recoveredHere();
         putBeacon(1, kDoc, 1, anchorKey, 0, 1, {revoked("d1", 1)});
         putManifest(1, {revoked("d2", 1)});
       },
       QStringLiteral("unverifiable: ") + QString::fromUtf8(reanchor_reason::kDigestMismatch)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : mine.items()) {
      if (!name.startsWith(QLatin1String("pv_sync.device"))) awaited(mine.secrets->remove(name));
    }
    for (const std::string& path : storedPaths()) {
      if (path.find("/recovery_anchor/") != std::string::npos || path.find("/manifest/") != std::string::npos ||
          path.find("/devices/" + deviceId.toStdString()) != std::string::npos) {
        store.removeDocument(path);
      }
    }
    c.setUp();
    EXPECT_EQ(notMetReason(prepare()), c.want);
  }
}

TEST_F(ReAnchor, PrepareTakesTheNewestVerifiedBeaconAndItsCoupledRevokedList) {
  recoveredHere();
  const QList<RevokedDevice> coupled{revoked("d1", 2, 'b')};
  putBeacon(3, kDoc, 1, anchorKey, 4, 6, coupled);
  putManifest(6, coupled);
  putBeacon(4, kDoc, 1, SecretBytes::copyOf(QByteArray(32, '\x01')));  // newer, another key
  const AccountReAnchorNeedsAffirmation ready = prepared();
  EXPECT_EQ(ready.token.beacon().counter, 3);
  EXPECT_EQ(ready.token.revokedDevices(), coupled);

  // A beacon with no revoked device reads no manifest.
  store.removeDocument(under("recovery_anchor/4"));
  putBeacon(5, kDoc, 1, anchorKey);
  const int gets = store.requests(testing::FakeDocumentStore::kGet);
  EXPECT_TRUE(prepared().token.revokedDevices().isEmpty());
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kGet), gets + 1) << "only this device's ring entry";
}

TEST_F(ReAnchor, AffirmWritesTheNewRootAtTheNextVersionAndEpoch) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> highestManifest;
    std::int64_t floorSeed;
    std::int64_t epoch;
    std::int64_t wantVersion;
  };
  const Case cases[] = {
      {"no manifest in the cloud", std::nullopt, 4, 0, 5},
      {"highest 9 over floor seed 4", 9, 4, 2, 10},
      {"highest 3 under floor seed 7", 3, 7, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : mine.items()) {
      if (!name.startsWith(QLatin1String("pv_sync.device"))) awaited(mine.secrets->remove(name));
    }
    for (const std::string& path : storedPaths()) {
      if (path.find("/recovery_anchor") != std::string::npos || path.find("/manifest") != std::string::npos ||
          path.find("/meta/") != std::string::npos) {
        store.removeDocument(path);
      }
    }
    recoveredHere();
    if (c.highestManifest) putManifest(*c.highestManifest);
    putBeacon(2, kDoc, 1, anchorKey, c.epoch, c.floorSeed);

    EXPECT_TRUE(std::holds_alternative<AccountReAnchorCompleted>(affirm(prepared())));
    const std::optional<FirestoreFields> fields = stored("manifest/" + std::to_string(c.wantVersion));
    ASSERT_TRUE(fields.has_value());
    const DocumentManifest manifest = documentManifestFromMap(*fields);
    EXPECT_EQ(manifest.manifestVersion, c.wantVersion);
    EXPECT_EQ(manifest.reAnchorEpoch, c.epoch + 1);
    EXPECT_EQ(manifest.entries, (QList<ManifestEntry>{{kDoc, 1}}));
    EXPECT_EQ(manifest.signerDeviceId, deviceId);
    const SharedKeyPair sign = awaited(devices->readSignKeyPair(sodium, kUid));
    EXPECT_TRUE(verifyDocumentManifest(*sodium, manifest, sign->publicKey, kUid));

    const std::optional<FirestoreFields> beaconFields = stored("recovery_anchor/3");
    ASSERT_TRUE(beaconFields.has_value());
    const AnchorBeacon beacon = anchorBeaconFromMap(*beaconFields);
    EXPECT_TRUE(verifyAnchorBeaconMac(*sodium, beacon, anchorKey));
    EXPECT_EQ(beacon.epoch, c.epoch + 1);
    EXPECT_EQ(beacon.floorSeed.manifestVersion, c.wantVersion);

    const std::optional<ManifestFloor> floor = awaited(floors.read(kUid));
    ASSERT_TRUE(floor.has_value());
    EXPECT_EQ(floor->manifestVersion, c.wantVersion);
    EXPECT_EQ(floor->reAnchorEpoch, c.epoch + 1);
    EXPECT_TRUE(awaited(accountKeys->wasReAnchored(kUid)));
    EXPECT_EQ(awaited(TrustedDeviceRegistry(mine.kv)._readAll(kUid)).at(deviceId), sign->publicKey);
  }
}

TEST_F(ReAnchor, TheRevokedDevicesAreTheUnionOfTheCoupledListAndTheTombstones) {
  recoveredHere();
  const QList<RevokedDevice> coupled{revoked("d2", 5, 'b'), revoked("d1", 6, 'a')};
  putBeacon(1, kDoc, 1, anchorKey, 0, 1, coupled);
  putManifest(1, coupled);
  const TrustedDeviceRegistry tombstones(mine.kv);
  awaited(tombstones.tombstone(kUid, revoked("d1", 3, 'a')));
  awaited(tombstones.tombstone(kUid, revoked("d3", 9, 'c')));

  EXPECT_TRUE(std::holds_alternative<AccountReAnchorCompleted>(affirm(prepared())));
  const DocumentManifest manifest = documentManifestFromMap(*stored("manifest/2"));
  EXPECT_EQ(manifest.revokedDevices,
            (QList<RevokedDevice>{revoked("d1", 3, 'a'), revoked("d2", 5, 'b'), revoked("d3", 9, 'c')}));
}

TEST_F(ReAnchor, FailuresAfterTheAnchorKeyCheckAreResults) {
  struct Case {
    const char* name;
    std::function<void()> between;  // after prepare
    bool cloudWritten;
    QString failure;  // empty: preconditions not met
  };
  const Case cases[] = {
      {"33 revoked devices",
       [&] {
         const TrustedDeviceRegistry tombstones(mine.kv);
         for (int i = 0; i < 33; ++i) {
           awaited(tombstones.tombstone(
               kUid, RevokedDevice{QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0')),
                                   QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0')), 1}));
         }
       },
       false, QStringLiteral("revokedDevices")},
      {"a floor already at a later epoch",
       [&] {
         awaited(mine.kv->write(QStringLiteral("pv_sync.manifest_floor.u1"),
                                encodeManifestFloor(ManifestFloor{50, {{kDoc, 1}}, false, 5})));
       },
       true, QStringLiteral("the manifest floor at version 50 refused the re-anchored manifest version 2")},
      {"the anchor key gone", [&] { awaited(mine.secrets->remove(QStringLiteral("pv_sync.anchor_key.u1"))); }, false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : mine.items()) {
      if (!name.startsWith(QLatin1String("pv_sync.device"))) awaited(mine.secrets->remove(name));
    }
    for (const std::string& path : storedPaths()) {
      if (path.find("/recovery_anchor") != std::string::npos || path.find("/manifest") != std::string::npos ||
          path.find("/meta/") != std::string::npos) {
        store.removeDocument(path);
      }
    }
    recoveredHere();
    putBeacon(1, kDoc, 1, anchorKey);
    const AccountReAnchorNeedsAffirmation ready = prepared();
    c.between();
    const std::vector<std::string> before = cloud();

    const AccountReAnchorAffirmResult result = affirm(ready);
    if (c.failure.isEmpty()) {
      const auto* notMet = std::get_if<AccountReAnchorPreconditionsNotMet>(&result);
      ASSERT_NE(notMet, nullptr);
      EXPECT_EQ(notMet->reason, QString::fromUtf8(reanchor_reason::kAnchorKeyGone));
      const SharedKeyPair sign = awaited(devices->readSignKeyPair(sodium, kUid));
      EXPECT_EQ(awaited(TrustedDeviceRegistry(mine.kv)._readAll(kUid)).at(deviceId), sign->publicKey)
          << "its own key is trusted already";
    } else {
      const auto* failed = std::get_if<AccountReAnchorFailed>(&result);
      ASSERT_NE(failed, nullptr);
      EXPECT_TRUE(failed->error.contains(c.failure)) << failed->error.toStdString();
    }
    if (c.cloudWritten) {
      EXPECT_TRUE(stored("manifest/2").has_value()) << "what was written stays";
    } else {
      EXPECT_EQ(cloud(), before);
    }
    EXPECT_FALSE(awaited(accountKeys->wasReAnchored(kUid)));
  }
}

TEST_F(ReAnchor, OnlyATokenOfThisCeremonyIsAffirmed) {
  recoveredHere();
  putBeacon(1, kDoc, 1, anchorKey);
  const AccountReAnchorCeremony other{anchors, registry, ring, sodium, deviceId, mine.kv};
  const AccountReAnchorPrepareResult foreign = awaited(other.prepare(deviceId, kUid));
  ASSERT_TRUE(std::holds_alternative<AccountReAnchorNeedsAffirmation>(foreign));
  EXPECT_THROW((void)ceremony.affirm(std::get<AccountReAnchorNeedsAffirmation>(foreign), deviceId, kUid),
               ArgumentError);
}

}  // namespace
}  // namespace pv
