#include "cloud/keys/services/document_manifest_service.h"

#include <gtest/gtest.h>

#include "cloud/keys/tests/manifest_service_fixture.h"
#include "cloud/store/rest_ops.h"
#include "core/crypto/secret_bytes.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;

std::string opt(const std::optional<QString>& text) { return text ? text->toStdString() : "-"; }
std::string opt(const std::optional<std::int64_t>& number) { return number ? std::to_string(*number) : "-"; }
std::string versionOf(const std::optional<DocumentManifest>& manifest) {
  return manifest ? std::to_string(manifest->manifestVersion) : "-";
}

// "manifest unanchored-version unanchored-signer forgery forged-signer".
std::string describe(const NewestVerifiableResult& r) {
  return versionOf(r.manifest) + " " + opt(r.unanchoredVersion) + " " + opt(r.unanchoredSignerDeviceId) + " " +
         (r.forgerySeen ? "forgery" : "clean") + " " + opt(r.forgedSignerDeviceId);
}

std::string describe(const ManifestAppendBasis& basis) {
  struct {
    std::string operator()(const ManifestAppendGenesis&) const { return "genesis"; }
    std::string operator()(const ManifestAppendOk& b) const {
      return "ok " + std::to_string(b.manifest.manifestVersion) + " head " + std::to_string(b.headVersion);
    }
    std::string operator()(const ManifestAppendForged& b) const {
      return "forged " + std::to_string(b.manifest.manifestVersion) + " head " + std::to_string(b.headVersion) +
             " by " + opt(b.forgedSignerDeviceId);
    }
    std::string operator()(const ManifestAppendUnanchored& b) const {
      return "unanchored " + versionOf(b.manifest) + " head " + std::to_string(b.headVersion) + " by " +
             opt(b.unanchoredSignerDeviceId);
    }
    std::string operator()(const ManifestAppendNeedsReAnchorAdoption&) const { return "re-anchor"; }
    std::string operator()(const ManifestAppendAlarmed& b) const { return "alarm " + std::to_string(b.version); }
  } visitor;
  return std::visit(visitor, basis);
}

std::string describe(const PullFloorResult& result) {
  struct {
    std::string operator()(const PullFloorOk& r) const {
      return r.floor ? "ok " + std::to_string(r.floor->manifestVersion) : "ok none";
    }
    std::string operator()(const PullFloorAlarmed& r) const {
      return "alarm " + std::to_string(r.floorVersion) + " " + opt(r.manifestVersion);
    }
    std::string operator()(const PullFloorNeedsVerification& r) const {
      return "verify " + r.signerDeviceId.toStdString() + " " + std::to_string(r.version);
    }
    std::string operator()(const PullFloorSelfRevoked&) const { return "self revoked"; }
  } visitor;
  return std::visit(visitor, result);
}

std::string describe(const DocumentDiscoveryResult& result) {
  struct {
    std::string operator()(const DocumentDiscoveryFound& r) const {
      std::string out = "found";
      for (const ManifestEntry& e : r.entries) out += " " + e.documentUid.toStdString();
      return out;
    }
    std::string operator()(const DocumentDiscoveryNeedsVerification& r) const {
      return "verify " + r.signerDeviceId.toStdString();
    }
    std::string operator()(const DocumentDiscoveryNeedsAnchor&) const { return "needs anchor"; }
    std::string operator()(const DocumentDiscoveryNoSurvivingAnchor&) const { return "no surviving anchor"; }
    std::string operator()(const DocumentDiscoveryNoVerifiedVersion&) const { return "no verified version"; }
    std::string operator()(const DocumentDiscoveryRegressed&) const { return "regressed"; }
  } visitor;
  return std::visit(visitor, result);
}

std::string describe(const DocumentsFloorDisplayState& state) {
  struct {
    std::string operator()(const DocumentsFloorRecorded& s) const {
      return "recorded " + std::to_string(s.manifestVersion);
    }
    std::string operator()(const DocumentsFloorNeedsAnchor&) const { return "needs anchor"; }
    std::string operator()(const DocumentsFloorNoneYet&) const { return "none yet"; }
    std::string operator()(const DocumentsFloorNotYetSynced&) const { return "not yet synced"; }
    std::string operator()(const DocumentsFloorForged& s) const { return "forged " + opt(s.forgedSignerDeviceId); }
    std::string operator()(const DocumentsFloorUnanchored&) const { return "unanchored"; }
  } visitor;
  return std::visit(visitor, state);
}

class ManifestService : public testsupport::ManifestServiceFixture {
 protected:
  SharedSecretKey anchorKey = std::make_shared<const SecretBytes>(SecretBytes::copyOf(QByteArray(32, 'k')));

  void putBeacon(const AnchorBeacon& beacon) {
    put("recovery_anchor/" + std::to_string(beacon.counter), anchorBeaconToMap(beacon));
  }
  [[nodiscard]] AnchorBeacon beaconFor(std::int64_t counter, const DocumentManifest& m, const SecretBytes& key) const {
    AnchorBeaconFloorSeed seed{m.manifestVersion, {}};
    for (const ManifestEntry& e : m.entries) seed.entries.append({e.dekVersion, e.documentUid});
    return mintAnchorBeaconMac(*sodium, counter, m.reAnchorEpoch, seed, key, 1,
                               revokedDevicesDigest(*sodium, m.revokedDevices));
  }
};

TEST_F(ManifestService, TheWalkAndTheAppendBasisReadTheChainFromTheHeadDown) {
  const std::string tenth = "ok ok ok ok ok ok ok ok ok ";
  const std::string misses7 = "- - - - - - - ";
  struct Case {
    const char* name;
    std::string chain;
    std::string walk;
    std::string basis;
  } cases[] = {
      {"no manifest", "", "- - - clean -", "genesis"},
      {"the head verifies", "ok ok ok", "3 - - clean -", "ok 3 head 3"},
      {"an unverified head over a verified one", tenth + "x", "9 10 devX clean -", "unanchored 9 head 10 by devX"},
      {"a forged head over a verified one", tenth + "forged", "9 - - forgery devA", "forged 9 head 10 by devA"},
      {"a head signed for another user", "ok other", "1 - - forgery devA", "forged 1 head 2 by devA"},
      {"a head signed by a tombstoned key", "ok tomb", "1 2 devT clean -", "unanchored 1 head 2 by devT"},
      {"a head that does not decode", "ok ok junk", "2 - - forgery -", "forged 2 head 3 by -"},
      // The head is the highest number stored: 3, missing, over 2 carrying it.
      {"a version carrying another number", "ok renum", "1 - - forgery -", "forged 1 head 3 by -"},
      {"seven missing versions are stepped over", "ok ok ok ok ok ok ok ok ok ok ok ok " + misses7 + "x",
       "12 20 devX clean -", "unanchored 12 head 20 by devX"},
      {"the eighth miss ends the walk", "ok ok ok ok ok ok ok ok ok ok ok " + misses7 + "- x", "- 20 devX forgery -",
       "alarm 20"},
      {"only unverified versions", "x x", "- 2 devX clean -", "unanchored - head 2 by devX"},
      {"only forgeries", "forged forged", "- - - forgery devA", "alarm 2"},
      {"the highest unanchored and the first forged signer win", "ok x forged tomb x", "1 5 devX forgery devA",
       "forged 1 head 5 by devA"},
      {"this device's own signature", "ok me", "2 - - clean -", "ok 2 head 2"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    chain(each.chain);
    EXPECT_EQ(describe(awaited(service.fetchNewestVerifiable(kUid))), each.walk);
    EXPECT_EQ(describe(awaited(service.fetchAppendBasis(kUid))), each.basis);
  }
}

TEST_F(ManifestService, OwnKeyComesFromTheReaderOnceAndAFailingReaderCountsAsNone) {
  chain("ok me me");
  EXPECT_EQ(describe(awaited(service.fetchNewestVerifiable(kUid))), "3 - - clean -");
  ownKey = OwnKey::fails;
  ownKeyReads = 0;
  EXPECT_EQ(describe(awaited(service.fetchNewestVerifiable(kUid))), "1 3 me clean -");
  EXPECT_EQ(ownKeyReads, 1);
  awaited(registry->tombstone(kUid, RevokedDevice{kMe, signKeyFingerprintHex(*sodium, me->publicKey), 2}));
  ownKey = OwnKey::given;
  EXPECT_EQ(describe(awaited(service.fetchNewestVerifiable(kUid))), "1 3 me clean -") << "a revoked own key";
}

TEST_F(ManifestService, TheAppendBasisAlarmsWhenTheCloudLostWhatTheFloorHasSeen) {
  struct Case {
    const char* name;
    std::string chain;
    ManifestFloor floor;
    std::string basis;
  } cases[] = {
      {"floor 7, head 6", "ok ok ok ok ok ok", {7, {}, false, 0}, "alarm 7"},
      {"a floor and no manifest", "", {3, {}, false, 0}, "alarm 3"},
      {"a floor at the head", "ok ok ok", {3, {}, false, 0}, "ok 3 head 3"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    chain(each.chain);
    putFloor(each.floor);
    EXPECT_EQ(describe(awaited(service.fetchAppendBasis(kUid))), each.basis);
  }
  putManifest(4, signed_(4, kA, *a, {}, 1));
  EXPECT_EQ(describe(awaited(service.fetchAppendBasis(kUid))), "re-anchor") << "a re-anchor not adopted here";
}

TEST_F(ManifestService, TheNextVersionKeepsTheBasisAddsTheEntryAndRevokesTheTombstones) {
  const SharedSecretKey key(a, &a->secretKey);
  const QList<RevokedDevice> tombstoned{{kT, signKeyFingerprintHex(*sodium, t->publicKey), 1}};

  const DocumentManifest first =
      awaited(service.buildNextManifest(ManifestAppendGenesis{}, 5, kA, key, kUid, ManifestEntry{kDocB, 1}));
  EXPECT_EQ(first.manifestVersion, 1);
  EXPECT_EQ(first.reAnchorEpoch, 0) << "genesis starts at epoch 0";
  EXPECT_EQ(first.entries, (QList<ManifestEntry>{{kDocB, 1}}));
  EXPECT_EQ(first.revokedDevices, tombstoned);
  EXPECT_TRUE(verifyDocumentManifest(*sodium, first, a->publicKey, kUid));

  const RevokedDevice old{QStringLiteral("devOld"), QString(64, u'e'), 2};
  const DocumentManifest basis = signed_(6, kA, *a, {{kDocB, 1}, {QStringLiteral("doc-c"), 1}}, 0, kUid, {old});
  const DocumentManifest next =
      awaited(service.buildNextManifest(ManifestAppendOk{basis, 7}, 2, kA, key, kUid, ManifestEntry{kDocB, 2}));
  EXPECT_EQ(next.manifestVersion, 8);
  EXPECT_EQ(next.reAnchorEpoch, 2);
  EXPECT_EQ(next.entries, (QList<ManifestEntry>{{kDocB, 2}, {QStringLiteral("doc-c"), 1}}));
  EXPECT_EQ(next.revokedDevices, (QList<RevokedDevice>{old, tombstoned[0]}));
  const DocumentManifest added =
      awaited(service.buildNextManifest(ManifestAppendOk{next, 8}, 2, kA, key, kUid, ManifestEntry{kDocA, 1}));
  EXPECT_EQ(added.entries.first().documentUid, kDocA) << "sorted by uid";

  DocumentManifest full = basis;
  for (int i = 0; i < 5; ++i) full.entries.append({QStringLiteral("doc-%1").arg(i), 1});
  EXPECT_THROW(awaited(service.buildNextManifest(ManifestAppendOk{full, 7}, 0, kA, key, kUid, std::nullopt)),
               ArgumentError);
  const ManifestAppendBasis forged = ManifestAppendForged{basis, 7, kA};
  EXPECT_FALSE(acceptableAppendBasis(forged).has_value());
  EXPECT_TRUE(acceptableAppendBasis(ManifestAppendBasis(ManifestAppendOk{basis, 7})).has_value());
}

TEST_F(ManifestService, TheCouplingBeaconTakesTheNextCounterAndTheManifestsSeed) {
  const DocumentManifest m = signed_(4, kA, *a, {{kDocA, 2}, {kDocB, 1}}, 3, kUid, {{kX, QString(64, u'a'), 2}});
  const AnchorBeacon first = awaited(service.mintCouplingBeacon(anchorKey, 1, m, kUid));
  EXPECT_EQ(first.counter, 1);
  putBeacon(beaconFor(6, m, *anchorKey));
  const AnchorBeacon beacon = awaited(service.mintCouplingBeacon(anchorKey, 1, m, kUid));
  EXPECT_EQ(beacon.counter, 7);
  EXPECT_EQ(beacon.epoch, 3);
  EXPECT_EQ(beacon.floorSeed, (AnchorBeaconFloorSeed{4, {{2, kDocA}, {1, kDocB}}}));
  EXPECT_EQ(beacon.revokedDevicesDigest, revokedDevicesDigest(*sodium, m.revokedDevices));
  EXPECT_TRUE(verifyAnchorBeaconMac(*sodium, beacon, *anchorKey));
}

TEST_F(ManifestService, AReAnchorIsCorroboratedOnlyByAGenuineBeaconOfItsEpochThatItCovers) {
  const DocumentManifest m = signed_(5, kA, *a, {{kDocA, 2}}, 1);
  const SecretBytes otherKey = SecretBytes::copyOf(QByteArray(32, 'o'));
  const DocumentManifest older = signed_(4, kA, *a, {{kDocA, 3}}, 1);
  const DocumentManifest otherEpoch = signed_(5, kA, *a, {{kDocA, 2}}, 2);
  struct Case {
    const char* name;
    std::vector<AnchorBeacon> beacons;
    bool withKey;
    bool corroborated;
  } cases[] = {
      {"no beacon", {}, true, false},
      {"no anchor key", {beaconFor(1, m, *anchorKey)}, false, false},
      {"a genuine beacon", {beaconFor(1, m, *anchorKey)}, true, true},
      {"a beacon under another key", {beaconFor(1, m, otherKey)}, true, false},
      {"a beacon of another epoch", {beaconFor(1, otherEpoch, *anchorKey)}, true, false},
      {"a seed the manifest does not cover", {beaconFor(1, older, *anchorKey)}, true, false},
      {"a genuine one below a gap and a forged one",
       {beaconFor(1, m, *anchorKey), beaconFor(3, m, otherKey)},
       true,
       true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    for (const AnchorBeacon& beacon : each.beacons) putBeacon(beacon);
    EXPECT_EQ(awaited(service.corroborateReAnchor(m, each.withKey ? anchorKey : nullptr, kUid)).has_value(),
              each.corroborated);
  }
}

TEST_F(ManifestService, ThePullRaisesTheFloorOrAlarmsAndAnAlarmWritesNothing) {
  struct Case {
    const char* name;
    std::string chain;
    std::optional<ManifestFloor> floor;
    std::string result;
    std::optional<std::int64_t> floorAfter;  // none: nothing may change
  } cases[] = {
      {"neither floor nor manifest", "", std::nullopt, "ok none", std::nullopt},
      {"a first manifest", "ok ok", std::nullopt, "ok 2", 2},
      {"a newer manifest", "ok ok ok ok", ManifestFloor{2, {{kDocA, 1}}, false, 0}, "ok 4", 4},
      {"a replayed older manifest", "ok ok", ManifestFloor{5, {}, false, 0}, "alarm 5 2", std::nullopt},
      {"a floor and no verifiable manifest", "x x", ManifestFloor{1, {}, false, 0}, "alarm 1 -", std::nullopt},
      {"a floor and no manifest at all", "", ManifestFloor{1, {}, false, 0}, "alarm 1 -", std::nullopt},
      {"a lower DEK version", "ok ok ok", ManifestFloor{3, {{kDocA, 2}}, false, 0}, "alarm 3 3", std::nullopt},
      {"a missing document", "ok ok ok", ManifestFloor{2, {{kDocB, 1}}, false, 0}, "alarm 2 3", std::nullopt},
      {"a seeded floor under an unverified head", "ok ok ok ok x x", ManifestFloor{5, {}, true, 0}, "verify devX 6",
       std::nullopt},
      {"a seeded floor met by a verified manifest", "ok ok ok ok ok", ManifestFloor{5, {}, true, 0}, "ok 5", 5},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    keychain->remove(QStringLiteral("pv_sync.manifest_floor.u1")).waitForFinished();
    chain(each.chain);
    if (each.floor) putFloor(*each.floor);
    const auto before = everything();
    const int commits = store.requests(testing::FakeDocumentStore::kCommit);
    EXPECT_EQ(describe(awaited(service.enforcePullFloor(kUid, nullptr))), each.result);
    EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);
    if (!each.floorAfter) {
      EXPECT_EQ(everything(), before);
    } else {
      ASSERT_TRUE(storedFloor().has_value());
      EXPECT_EQ(storedFloor()->manifestVersion, *each.floorAfter);
      EXPECT_FALSE(storedFloor()->seeded);
    }
  }
}

TEST_F(ManifestService, APullOfAReAnchoredManifestNeedsTheBeaconAndRevocationsPruneTheRegistry) {
  putFloor({2, {{kDocA, 1}}, false, 0});
  const DocumentManifest reAnchored = signed_(3, kA, *a, {{kDocA, 1}}, 1);
  chain("ok ok");
  putManifest(3, reAnchored);
  EXPECT_EQ(describe(awaited(service.enforcePullFloor(kUid, anchorKey))), "alarm 2 3") << "no beacon";
  putBeacon(beaconFor(1, reAnchored, *anchorKey));
  EXPECT_EQ(describe(awaited(service.enforcePullFloor(kUid, nullptr))), "alarm 2 3") << "no anchor key";
  EXPECT_EQ(describe(awaited(service.enforcePullFloor(kUid, anchorKey))), "ok 3");
  EXPECT_EQ(storedFloor(), (ManifestFloor{3, {{kDocA, 1}}, false, 1}));

  const KeyPair b = sodium->signKeyPair();
  awaited(registry->trust(kUid, QStringLiteral("devB"), b.publicKey, TrustOrigin::peerVerified));
  const RevokedDevice revokedB{QStringLiteral("devB"), signKeyFingerprintHex(*sodium, b.publicKey), 4};
  putManifest(4, signed_(4, kA, *a, {{kDocA, 1}}, 1, kUid, {revokedB}));
  EXPECT_EQ(describe(awaited(service.enforcePullFloor(kUid, nullptr))), "ok 4");
  EXPECT_EQ(awaited(registry->_readAll(kUid)).count(QStringLiteral("devB")), 0U);

  const RevokedDevice revokedMe{kMe, signKeyFingerprintHex(*sodium, me->publicKey), 5};
  putManifest(5, signed_(5, kA, *a, {{kDocA, 1}}, 1, kUid, {revokedB, revokedMe}));
  EXPECT_EQ(describe(awaited(service.enforcePullFloor(kUid, nullptr))), "self revoked");
}

TEST_F(ManifestService, TransportFailuresPropagate) {
  chain("ok ok ok");
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    store.failRequest(k, testing::FakeDocumentStore::Fault{});
    EXPECT_THROW(awaited(service.enforcePullFloor(kUid, nullptr)), RestTransportFailure);
    store.failRequest(k, testing::FakeDocumentStore::Fault{});
    EXPECT_THROW(awaited(service.fetchAppendBasis(kUid)), RestTransportFailure);
  }
  EXPECT_FALSE(storedFloor().has_value());
  putManifest(4, signed_(4, kA, *a, {}, 1));
  putBeacon(beaconFor(1, signed_(4, kA, *a, {}, 1), *anchorKey));
  store.failRequest(2, testing::FakeDocumentStore::Fault{}, testing::FakeDocumentStore::kGet);
  EXPECT_THROW(awaited(service.enforcePullFloor(kUid, anchorKey)), RestTransportFailure) << "in the corroboration";
}

TEST_F(ManifestService, DiscoveryListsTheUnboundDocumentsOfAManifestAtTheFloor) {
  struct Case {
    const char* name;
    bool trusted;
    bool viaRecovery;
    std::string chain;
    std::optional<ManifestFloor> floor;
    std::string result;
  } cases[] = {
      {"no trusted device", false, false, "ok", std::nullopt, "needs anchor"},
      {"no trusted device after recovery", false, true, "ok", std::nullopt, "no surviving anchor"},
      {"no manifest yet", true, false, "", std::nullopt, "found"},
      {"nothing verifiable", true, false, "x", std::nullopt, "no verified version"},
      {"a verified manifest", true, false, "ok ok", std::nullopt, "found doc-b"},
      {"a verified manifest at the floor", true, false, "ok ok", ManifestFloor{2, {}, false, 0}, "found doc-b"},
      {"a manifest below the floor", true, false, "ok ok", ManifestFloor{3, {}, false, 0}, "regressed"},
      {"an unverified head over a seeded floor", true, false, "ok ok x", ManifestFloor{3, {}, true, 0}, "verify devX"},
      {"an unverified head below a seeded floor", true, false, "ok ok x", ManifestFloor{4, {}, true, 0}, "regressed"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    for (const QString& name : keychain->names().result()) keychain->remove(name).waitForFinished();
    if (each.trusted) awaited(registry->trust(kUid, kA, a->publicKey, TrustOrigin::peerVerified));
    chain(each.chain);
    if (storedPaths().size() >= 2) putManifest(2, signed_(2, kA, *a, {{kDocA, 1}, {kDocB, 1}}));
    if (each.floor) putFloor(*each.floor);
    EXPECT_EQ(describe(awaited(service.discoverUnboundDocuments(each.viaRecovery, {kDocA}, kUid))), each.result);
  }
}

TEST_F(ManifestService, TheFloorsDisplayStateTellsWhatThisDeviceCanVouchFor) {
  struct Case {
    const char* name;
    bool otherTrusted;
    std::string chain;
    std::optional<ManifestFloor> floor;
    std::string state;
  } cases[] = {
      {"a recorded floor", false, "x", ManifestFloor{4, {}, false, 0}, "recorded 4"},
      {"nobody else trusted", false, "", std::nullopt, "needs anchor"},
      {"no manifest yet", true, "", std::nullopt, "none yet"},
      {"a verified manifest", true, "ok", std::nullopt, "not yet synced"},
      {"a forged head", true, "forged", std::nullopt, "forged devA"},
      {"a head that does not decode", true, "junk", std::nullopt, "forged -"},
      {"an unanchored head", true, "x", std::nullopt, "unanchored"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    for (const QString& name : keychain->names().result()) keychain->remove(name).waitForFinished();
    awaited(registry->trust(kUid, kMe, me->publicKey, TrustOrigin::self));
    if (each.otherTrusted) awaited(registry->trust(kUid, kA, a->publicKey, TrustOrigin::peerVerified));
    chain(each.chain);
    if (each.floor) putFloor(*each.floor);
    EXPECT_EQ(describe(awaited(computeDocumentsFloorDisplayState(service, kMe, kUid))), each.state);
  }
}

}  // namespace
}  // namespace pv
