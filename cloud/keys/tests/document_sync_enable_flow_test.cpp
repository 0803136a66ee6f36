#include "cloud/keys/services/document_sync_enable_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPromise>

#include <algorithm>

#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/stores/document_location_store.h"
#include "cloud/keys/tests/enable_flow_fixture.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/document_uid_key_store.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;
using ::testing::Contains;
using ::testing::HasSubstr;

// Holds the first registration batch until a second one arrives, so that
// both enables have read the same head before either commits.
class GatedRegistry final : public DocumentRegistryTransport {
 public:
  explicit GatedRegistry(std::shared_ptr<const DocumentRegistryTransport> inner) : inner_(std::move(inner)) {}

  QFuture<void> enableDocumentSync(const DocumentSyncRegistration& r, const QString& u) const override {
    if (!held_) {
      held_ = std::make_shared<QPromise<void>>();
      held_->start();
      heldRegistration_ = r;
      return held_->future();
    }
    const QFuture<void> first = inner_->enableDocumentSync(heldRegistration_, u);
    const std::shared_ptr<QPromise<void>> held = held_;
    const std::shared_ptr<const DocumentRegistryTransport> inner = inner_;
    return continueOn(QCoreApplication::instance(), first, [held, inner, r, u](const QFuture<void>& ended) {
      if (const std::exception_ptr failure = failureOf(ended)) {
        held->setException(failure);
      }
      held->finish();
      return inner->enableDocumentSync(r, u);
    });
  }
  QFuture<std::optional<QString>> fetchCreatorDeviceId(const QString& d, const QString& u) const override {
    return inner_->fetchCreatorDeviceId(d, u);
  }
  QFuture<std::optional<DocumentRegistryCounter>> fetchDocumentCounter(const QString& u) const override {
    return inner_->fetchDocumentCounter(u);
  }
  QFuture<void> appendManifestVersion(const AnchorBeacon& b, const DocumentManifest& m, const QString& u) const override {
    return inner_->appendManifestVersion(b, m, u);
  }
  QFuture<ManifestVersionRead> fetchManifestVersion(std::int64_t v, const QString& u) const override {
    return inner_->fetchManifestVersion(v, u);
  }
  QFuture<std::optional<std::int64_t>> fetchHighestManifestVersionNumber(const QString& u) const override {
    return inner_->fetchHighestManifestVersionNumber(u);
  }
  QFuture<std::optional<AnchorBeacon>> fetchBeacon(std::int64_t c, const QString& u) const override {
    return inner_->fetchBeacon(c, u);
  }
  QFuture<std::int64_t> fetchHighestBeaconCounter(const QString& u) const override {
    return inner_->fetchHighestBeaconCounter(u);
  }
  QFuture<void> writeDeviceRemovalBatch(const AnchorBeacon& b, const DocumentManifest& m, const QString& d,
                                        const QString& u) const override {
    return inner_->writeDeviceRemovalBatch(b, m, d, u);
  }
  QFuture<void> writeReAnchorRootBatch(const AnchorBeacon& b, const DocumentManifest& m, const QString& u) const override {
    return inner_->writeReAnchorRootBatch(b, m, u);
  }

 private:
  std::shared_ptr<const DocumentRegistryTransport> inner_;
  mutable std::shared_ptr<QPromise<void>> held_;
  mutable DocumentSyncRegistration heldRegistration_;
};

class SyncEnable : public testsupport::EnableFlowFixture {
 protected:
  [[nodiscard]] SyncDekProvisioner provisioner(const QString& documentUid) const {
    return SyncDekProvisioner(kUid, documentUid, sodium, mine.kv, devices);
  }
  [[nodiscard]] std::optional<DocumentManifest> manifestAt(std::int64_t version) const {
    return awaited(registry->fetchManifestVersion(version, kUid)).manifest;
  }
  [[nodiscard]] std::vector<std::string> manifestPaths() const {
    std::vector<std::string> found;
    for (const std::string& path : storedPaths()) {
      if (path.find("/manifest/") != std::string::npos) found.push_back(path);
    }
    return found;
  }
  // The document enabled first on this computer, from a fresh account.
  QString enableFirst(AppDatabase& document) {
    const DocumentSyncEnableFlowResult result = enable(document);
    EXPECT_EQ(registered(result), DocumentSyncEnableResult(DocumentSyncEnabled{false}));
    return documentUidOf(document).value_or(QString());
  }
  // Every keychain item but this device's own id and keys.
  void forgetAccount() {
    for (const auto& [name, value] : mine.items()) {
      if (!name.startsWith(QLatin1String("pv_sync.device_"))) awaited(mine.secrets->remove(name));
    }
  }
  // A manifest at `version` over the entries of version 1, signed by `signer`
  // with `key`.
  void putManifest(std::int64_t version, const QString& signer, const KeyPair& key) {
    const DocumentManifest first = *manifestAt(1);
    const DocumentManifest next =
        signDocumentManifest(*sodium, first.entries, version, 0, {}, signer, key.secretKey, kUid);
    put("manifest/" + std::to_string(version), documentManifestToMap(next));
  }
};

TEST_F(SyncEnable, AFreshAccountMakesItsGenesisAndRegistersTheDocument) {
  AppDatabase& document = openDocument();
  const DocumentSyncEnableFlowResult result = enable(document);
  const auto* ran = std::get_if<DocumentSyncEnableFlowRan>(&result);
  ASSERT_NE(ran, nullptr);
  EXPECT_EQ(ran->result, DocumentSyncEnableResult(DocumentSyncEnabled{false}));
  ASSERT_TRUE(ran->recoveryCode.has_value());
  EXPECT_EQ(ran->recoveryCode->size(), 63);

  // The registration: manifest 1 with the one entry at DEK version 1, the
  // first beacon, and both heads created.
  const QString enabled = documentUidOf(document).value_or(QString());
  ASSERT_EQ(enabled.size(), 32);
  const std::optional<DocumentManifest> manifest = manifestAt(1);
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->entries, (QList<ManifestEntry>{{enabled, 1}}));
  EXPECT_EQ(manifest->signerDeviceId, deviceId);
  EXPECT_EQ(awaited(registry->fetchHighestBeaconCounter(kUid)), 1);
  const std::vector<std::string> batch = lastBatch();
  EXPECT_THAT(batch, Contains(HasSubstr("set meta/documents [count,lastDocumentUid]")));
  EXPECT_THAT(batch, Contains(HasSubstr("set meta/recovery_anchor [counter,manifestVersion]")));
  EXPECT_THAT(batch, Contains(HasSubstr("records/fa5b9a4497c2219b7c7a7c9fb38d5ed0")));
  EXPECT_EQ(awaited(registry->fetchCreatorDeviceId(enabled, kUid)), deviceId);

  // Here: the DEK, the confirmed uid key, the binding, the location, the floor.
  EXPECT_EQ(awaited(provisioner(enabled).heldDekVersions()), (std::set<std::int64_t>{1}));
  EXPECT_TRUE(awaited(DocumentUidKeyStore(document).documentUidKeyConfirmed(enabled)));
  EXPECT_TRUE(awaited(DocumentBinding(mine.kv).matches(document, kUid, enabled)));
  const auto locations = awaited(DocumentLocationStore(mine.kv).readAll(kUid));
  ASSERT_EQ(locations.count(enabled), 1U);
  EXPECT_EQ(locations.at(enabled).path, *document.path());
  EXPECT_EQ(locations.at(enabled).origin, DocumentLocationOrigin::created);
  EXPECT_EQ(locations.at(enabled).lastSeenAtMillis, kNow);
  const std::optional<ManifestFloor> floor = awaited(DocumentManifestFloorStore(mine.kv).read(kUid));
  ASSERT_TRUE(floor.has_value());
  EXPECT_EQ(floor->manifestVersion, 1);

  // Three derivations for the escrows, none on this thread; every key let go wiped.
  EXPECT_EQ(hash->callCount(), 3U);
  EXPECT_TRUE(noHashOnThisThread());
  EXPECT_FALSE(disposed.empty());
  EXPECT_TRUE(disposedAllZero());

  // Again: the device is active and holds the key it minted.
  const DocumentSyncEnableFlowResult again = enable(document);
  EXPECT_EQ(again, DocumentSyncEnableFlowResult(DocumentSyncEnableFlowRan{DocumentSyncAlreadyEnabled{}, std::nullopt}));
  EXPECT_EQ(hash->callCount(), 3U);
}

TEST_F(SyncEnable, ALostGenesisRaceClearsTheCandidateAndWritesNothingLocal) {
  const testing::FakeRingDevice& winner = others.make(QStringLiteral("winner"));
  awaited(others.enter(winner, QStringLiteral("active")));
  awaited(others.mintAccount(winner));
  AppDatabase& document = openDocument();

  EXPECT_EQ(enable(document), DocumentSyncEnableFlowResult(DocumentSyncEnableFlowNeedsPeerApproval{}));
  EXPECT_EQ(awaited(accountKeys->read(kUid)), nullptr);
  EXPECT_FALSE(documentUidOf(document).has_value());
  EXPECT_TRUE(manifestPaths().empty());
  EXPECT_EQ(hash->callCount(), 0U);
}

// The root batch committed but reported unknown: the next run finds the root
// this device wrote, whether its ring entry reads active or pending.
TEST_F(SyncEnable, AnEarlierWinOfThisDeviceIsTakenUpAgain) {
  for (const bool pendingAgain : {false, true}) {
    SCOPED_TRACE(pendingAgain ? "pending: genesis is lost to its own candidate" : "active: root trust");
    ring->genesisReported = GenesisRootBatchResult::unknown;
    AppDatabase& document = openDocument(pendingAgain ? QStringLiteral("b.pvdb") : QStringLiteral("a.pvdb"));
    if (pendingAgain) {
      // A new account for this round: the previous round's root is gone.
      for (const std::string& path : storedPaths()) store.removeDocument(path);
      forgetAccount();
    }
    EXPECT_EQ(enable(document), DocumentSyncEnableFlowResult(DocumentSyncEnableFlowGenesisUnknown{}));
    ring->genesisReported.reset();
    if (pendingAgain) {
      FirestoreFields entry = *stored("devices/" + deviceId.toStdString());
      entry.set(QStringLiteral("status"), QStringLiteral("pending"));
      put("devices/" + deviceId.toStdString(), entry);
    }
    const std::size_t hashesBefore = hash->callCount();
    const DocumentSyncEnableFlowResult result = enable(document);
    const auto* ran = std::get_if<DocumentSyncEnableFlowRan>(&result);
    ASSERT_NE(ran, nullptr);
    EXPECT_EQ(ran->result, DocumentSyncEnableResult(DocumentSyncEnabled{false}));
    EXPECT_TRUE(ran->recoveryCode.has_value());
    EXPECT_EQ(hash->callCount(), hashesBefore + 3);
    EXPECT_NE(awaited(AnchorKeyStore(mine.kv).read(kUid)), nullptr);
    EXPECT_NE(awaited(CabinetKeyStore(mine.kv).read(kUid)), nullptr);
  }
}

// A device the ring lists: its held key against the served one, a key it
// minted and lost here, a key it never held, its own key tombstoned, and
// its id under other keys.
TEST_F(SyncEnable, TheRootIsTrustedOnlyAsThisDeviceHoldsAndMintedIt) {
  struct Case {
    const char* what;
    std::function<void()> arrange;  // after a first document was enabled, or on a fresh account
    bool afterFirst;
    DocumentSyncEnableFlowResult expected;
  };
  const std::vector<Case> cases{
      {"its minted key lost here is reclaimed from its own wrap",
       [this] {
         for (const char* item : {kAccountPublicKeyItem, kAccountSecretKeyItem, kAccountKeyVersionItem}) {
           awaited(mine.secrets->remove(QString::fromLatin1(item) + QStringLiteral(".u1")));
         }
       },
       true,
       DocumentSyncEnableFlowRan{DocumentSyncEnabled{false}, std::nullopt}},
      {"the cloud serves another key",
       [this] {
         FirestoreFields served = *stored("escrowPublicKey/1");
         served.set(QStringLiteral("escrowPublicKey"), QString::fromLatin1(QByteArray(32, '\x11').toBase64()));
         put("escrowPublicKey/1", served);
       },
       true, DocumentSyncEnableFlowServedKeyMismatch{}},
      {"its own signing key is tombstoned",
       [this] {
         const SharedKeyPair sign = awaited(devices->ensureSignKeyPair(sodium, kUid));
         awaited(TrustedDeviceRegistry(mine.kv, sodium)
                     .tombstone(kUid, RevokedDevice{deviceId, signKeyFingerprintHex(*sodium, sign->publicKey), 1}));
       },
       true, DocumentSyncEnableFlowOwnKeyTombstoned{}},
      {"active but never given the key",
       [this] {
         const testing::FakeRingDevice& root = others.make(QStringLiteral("root"));
         awaited(others.enter(root, QStringLiteral("active")));
         awaited(others.mintAccount(root));
         const SharedKeyPair box = awaited(devices->ensureKeyPair(sodium, kUid));
         const SharedKeyPair sign = awaited(devices->ensureSignKeyPair(sodium, kUid));
         awaited(others.enter(deviceId, box->publicKey, sign->publicKey, QStringLiteral("active")));
       },
       false, DocumentSyncEnableFlowNeedsAccountKeyClaim{}},
      {"its id is listed under other keys",
       [this] {
         awaited(others.enter(deviceId, sodium->boxKeyPair().publicKey, sodium->signKeyPair().publicKey,
                              QStringLiteral("active")));
       },
       false, DocumentSyncEnableFlowIdentityMismatch{}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    forgetAccount();
    if (c.afterFirst) (void)enableFirst(openDocument(QStringLiteral("first-%1.pvdb").arg(++n)));
    c.arrange();
    disposed.clear();
    AppDatabase& document = openDocument(QStringLiteral("next-%1.pvdb").arg(++n));
    EXPECT_EQ(enable(document), c.expected);
    EXPECT_TRUE(disposedAllZero());
    if (!std::holds_alternative<DocumentSyncEnableFlowRan>(c.expected)) {
      EXPECT_FALSE(documentUidOf(document).has_value());
    } else {
      EXPECT_NE(awaited(accountKeys->read(kUid)), nullptr);
    }
  }
}

TEST_F(SyncEnable, RefusalsOfTheRegistryWriteNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    DocumentSyncEnableResult expected;
  };
  const std::vector<Case> cases{
      {"five documents already",
       [this] { put("meta/documents", FirestoreFields{{"count", 5}, {"lastDocumentUid", "d5"}}); },
       DocumentSyncEnableCapReached{}},
      {"a floor above the cloud head",
       [this] {
         awaited(mine.kv->write(QStringLiteral("pv_sync.manifest_floor.u1"),
                                encodeManifestFloor(ManifestFloor{5, {}, false, 0})));
       },
       DocumentSyncEnableManifestAlarmed{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppDatabase& first = openDocument(QStringLiteral("first-") + QString::fromLatin1(c.what) + ".pvdb");
    for (const std::string& path : storedPaths()) store.removeDocument(path);
    forgetAccount();
    (void)enableFirst(first);
    c.arrange();
    AppDatabase& second = openDocument(QStringLiteral("second-") + QString::fromLatin1(c.what) + ".pvdb");
    const auto before = everything();
    EXPECT_EQ(registered(enable(second)), c.expected);
    EXPECT_EQ(everything(), before);
    EXPECT_FALSE(documentUidOf(second).has_value());
  }
}

TEST_F(SyncEnable, AForgedOrUnanchoredHeadStopsUnlessItsVersionWasConsentedTo) {
  const testing::FakeRingDevice& stranger = others.make(QStringLiteral("stranger-device-42"));
  awaited(others.enter(stranger, QStringLiteral("pending")));
  const KeyPair impostor = sodium->signKeyPair();
  struct Case {
    const char* what;
    bool forged;
  };
  for (const Case& c : {Case{"unanchored", false}, Case{"forged", true}}) {
    SCOPED_TRACE(c.what);
    for (const std::string& path : storedPaths()) {
      if (path.find("/devices/stranger") == std::string::npos) store.removeDocument(path);
    }
    forgetAccount();
    const QString firstUid = enableFirst(openDocument(QString::fromLatin1(c.what) + "-1.pvdb"));
    // Version 2: signed by a device never verified here, or under this
    // device's id with another key.
    if (c.forged) {
      putManifest(2, deviceId, impostor);
    } else {
      putManifest(2, stranger.id, stranger.sign);
    }
    AppDatabase& second = openDocument(QString::fromLatin1(c.what) + "-2.pvdb");
    const auto before = everything();
    const DocumentSyncEnableResult refused = registered(enable(second));
    if (c.forged) {
      const auto* forged = std::get_if<DocumentSyncEnableForged>(&refused);
      ASSERT_NE(forged, nullptr);
      EXPECT_EQ(forged->headVersion, 2);
      EXPECT_EQ(forged->forgedSignerDescription, kModel + QStringLiteral(" (…") + shortRingDeviceId(deviceId) + u')');
    } else {
      EXPECT_EQ(refused, DocumentSyncEnableResult(DocumentSyncEnableUnanchored{
                             2, QStringLiteral("Fake model (…ice-42)"), true}));
    }
    EXPECT_EQ(everything(), before);

    // Consent to another head changes nothing; to this one builds on the
    // verified manifest as version 3.
    EXPECT_EQ(registered(enable(second, 7)).index(), refused.index());
    EXPECT_EQ(registered(enable(second, 2)), DocumentSyncEnableResult(DocumentSyncEnabled{false}));
    const std::optional<DocumentManifest> third = manifestAt(3);
    ASSERT_TRUE(third.has_value());
    const QString secondUid = documentUidOf(second).value_or(QString());
    QList<ManifestEntry> expected{{firstUid, 1}, {secondUid, 1}};
    std::sort(expected.begin(), expected.end(),
              [](const ManifestEntry& a, const ManifestEntry& b) { return a.documentUid < b.documentUid; });
    EXPECT_EQ(third->entries, expected);
  }
}

TEST_F(SyncEnable, ADeviceWhoseAccountKeyCameThroughRecoveryNeedsItsReAnchorFirst) {
  (void)enableFirst(openDocument(QStringLiteral("first.pvdb")));
  awaited(accountKeys->markObtainedViaRecovery(kUid));
  AppDatabase& second = openDocument(QStringLiteral("second.pvdb"));
  EXPECT_EQ(enable(second),
            DocumentSyncEnableFlowResult(DocumentSyncEnableFlowRecoveryDeviceCannotAppendManifest{}));
  EXPECT_FALSE(documentUidOf(second).has_value());
  awaited(accountKeys->markReAnchored(kUid));
  EXPECT_EQ(registered(enable(second)), DocumentSyncEnableResult(DocumentSyncEnabled{false}));
}

TEST_F(SyncEnable, RematerialisingMintsANewCloudDocumentAndQueuesEveryRowAgain) {
  AppDatabase& document = openDocument();
  const QString old = enableFirst(document);
  awaited(document.setSetting(settingKeys::lastSyncedAt(old), QStringLiteral("1700000000")));
  awaited(document.setSetting(settingKeys::lastSyncedAtRecordUid(old), QStringLiteral("r9")));

  const DocumentSyncEnableFlowResult result =
      awaited(flowFor(document)->runRematerialize(std::nullopt, deviceId, kModel, kLinux, kUid));
  EXPECT_EQ(registered(result), DocumentSyncEnableResult(DocumentSyncEnabled{false}));
  const QString fresh = documentUidOf(document).value_or(QString());
  EXPECT_EQ(fresh.size(), 32);
  EXPECT_NE(fresh, old);
  EXPECT_EQ(setting(document, settingKeys::lastSyncedAt(old)), QStringLiteral("0"));
  EXPECT_EQ(setting(document, settingKeys::lastSyncedAtRecordUid(old)), QString());
  EXPECT_EQ(awaited(registry->fetchDocumentCounter(kUid)), DocumentRegistryCounter{2});
  EXPECT_EQ(manifestAt(2)->entries.size(), 2);
  const qint64 queued = awaited(document.run<qint64>([](Connection& connection) {
    Statement count = connection.prepare("SELECT COUNT(*) FROM pending_changes");
    (void)count.step();
    return count.row().integer(0);
  }));
  EXPECT_GT(queued, 0);
}

// A failed keychain write never leaves a file that names its cloud
// document without the key or binding to sync it.
TEST_F(SyncEnable, AKeychainFailureLeavesNoHalfBoundDocument) {
  for (const char* item : {"pv_sync.wrapped_dek", "pv_sync.binding_nonce"}) {
    SCOPED_TRACE(item);
    AppDatabase& document = openDocument(QString::fromLatin1(item) + ".pvdb");
    mine.secrets->failWritesOf(QString::fromLatin1(item));
    EXPECT_ANY_THROW((void)enable(document));
    mine.secrets->failWritesOf(QString());
    EXPECT_FALSE(documentUidOf(document).has_value());
    EXPECT_FALSE(awaited(DocumentUidKeyStore(document).readDocumentUidKeyState(QString())).has_value());

    // A rerun registers the document afresh.
    EXPECT_EQ(registered(enable(document)), DocumentSyncEnableResult(DocumentSyncEnabled{false}));
    const QString enabled = documentUidOf(document).value_or(QString());
    EXPECT_TRUE(awaited(DocumentBinding(mine.kv).matches(document, kUid, enabled)));
    EXPECT_NE(awaited(provisioner(enabled).peekDek()), nullptr);
  }
}

// Two enables at once read the same head; the create-only manifest refuses
// the later batch whole and its document stays unsynced until a rerun.
TEST_F(SyncEnable, OfTwoSimultaneousEnablesTheSecondIsRefusedWithNothingLocal) {
  (void)enableFirst(openDocument(QStringLiteral("first.pvdb")));
  const std::shared_ptr<const DocumentRegistryTransport> plain = registry;
  registry = std::make_shared<GatedRegistry>(plain);
  AppDatabase& a = openDocument(QStringLiteral("a.pvdb"));
  AppDatabase& b = openDocument(QStringLiteral("b.pvdb"));
  QFuture<DocumentSyncEnableFlowResult> first = flowFor(a)->run(std::nullopt, deviceId, kModel, kLinux, kUid);
  QFuture<DocumentSyncEnableFlowResult> second = flowFor(b)->run(std::nullopt, deviceId, kModel, kLinux, kUid);
  ASSERT_TRUE(testsupport::spinUntil([&] { return first.isFinished() && second.isFinished(); }));
  const bool firstWon = ::pv::failureOf(first) == nullptr;
  EXPECT_NE(firstWon, ::pv::failureOf(second) == nullptr);
  AppDatabase& loser = firstWon ? b : a;
  EXPECT_FALSE(documentUidOf(loser).has_value());
  registry = plain;
  EXPECT_EQ(registered(enable(loser)), DocumentSyncEnableResult(DocumentSyncEnabled{false}));
  EXPECT_EQ(manifestAt(3)->entries.size(), 3);
}

}  // namespace
}  // namespace pv
