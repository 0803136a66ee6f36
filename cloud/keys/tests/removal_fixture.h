// An account on the fake store with a device to remove: this device ("me")
// holds the anchor key and has signed manifest version 1 listing doc-a;
// devR is active in the ring and trusted here. Capture partitions are the
// scripted genesis service and head key store below; the keychain can fail
// the k-th write of a removal's progress. UI thread.
#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/platform/host_channels.h"
#include "cloud/keys/identity/sync_identity_wipe.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/capture_partition_services.h"
#include "cloud/keys/services/document_manifest_floor_store.h"
#include "cloud/keys/services/document_manifest_service.h"
#include "cloud/keys/services/owner_device_removal.h"
#include "cloud/keys/stores/account_key_stores.h"
#include "cloud/keys/stores/device_key_store.h"
#include "cloud/keys/stores/keychain_key_value_store.h"
#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/tests/transport_fixture.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/dek_lane_transport.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "cloud/keys/transports/document_registry_wire.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "cloud/testing/fake_device_ring.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/fake_clock.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv::testsupport {

// The keychain store, failing the `failAt`-th write of a removal's
// progress (0: none) and counting them.
class RemovalKeychain final : public SecureKeyValueStore {
 public:
  explicit RemovalKeychain(std::shared_ptr<const SecureKeyValueStore> inner) : inner_(std::move(inner)) {}

  [[nodiscard]] QFuture<std::optional<QString>> read(const QString& key) const override { return inner_->read(key); }
  [[nodiscard]] QFuture<void> write(const QString& key, const QString& value) const override {
    if (key.startsWith(QLatin1String(kOwnerDeviceRemovalStateItem)) && ++*stateWrites == *failAt) {
      return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(Error("keychain: the collection is locked")));
    }
    return inner_->write(key, value);
  }
  [[nodiscard]] QFuture<void> remove(const QString& key) const override { return inner_->remove(key); }

  std::shared_ptr<int> failAt = std::make_shared<int>(0);
  std::shared_ptr<int> stateWrites = std::make_shared<int>(0);

 private:
  std::shared_ptr<const SecureKeyValueStore> inner_;
};

// Head versions set per partition; none otherwise.
class ScriptedPartitionKeys final : public CapturePartitionKeyStore {
 public:
  [[nodiscard]] QFuture<std::optional<std::int64_t>> readHeadVersion(const QString&, const QString&,
                                                                     const QString& partitionId) const override {
    const auto found = heads.find(partitionId);
    return QtFuture::makeReadyFuture(found == heads.end() ? std::optional<std::int64_t>() : found->second);
  }
  std::map<QString, std::int64_t> heads;
};

// Each partition's starts and prunes answer from its script in turn (the
// last repeats); a prune may throw instead. Every call is recorded.
class ScriptedGenesis final : public CapturePartitionGenesisService {
 public:
  [[nodiscard]] QFuture<CapturePartitionStartResult> start(const QString& thisDeviceId, const QString& documentUid,
                                                           const QString&) const override {
    calls->push_back("start " + documentUid.toStdString() + " by " + thisDeviceId.toStdString());
    return QtFuture::makeReadyFuture(next(starts->at(documentUid)));
  }
  [[nodiscard]] QFuture<CapturePartitionRevokePruneResult> pruneRevokedSignersAndRotate(
      const QString&, const QString& documentUid, const std::set<QString>& revoked, const QString& partitionId,
      const QString&) const override {
    calls->push_back("prune " + documentUid.toStdString() + "/" + partitionId.toStdString() + " without " +
                     revoked.begin()->toStdString());
    std::deque<std::optional<CapturePartitionRevokePruneResult>>& script = prunes->at(partitionId);
    const std::optional<CapturePartitionRevokePruneResult> answer = next(script);
    if (!answer) {
      return QtFuture::makeExceptionalFuture<CapturePartitionRevokePruneResult>(
          std::make_exception_ptr(Error("the rotation failed")));
    }
    return QtFuture::makeReadyFuture(*answer);
  }

  using Starts = std::map<QString, std::deque<CapturePartitionStartResult>>;
  using Prunes = std::map<QString, std::deque<std::optional<CapturePartitionRevokePruneResult>>>;
  std::shared_ptr<Starts> starts = std::make_shared<Starts>();
  std::shared_ptr<Prunes> prunes = std::make_shared<Prunes>();
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();

 private:
  template <class T>
  static T next(std::deque<T>& script) {
    T answer = script.front();
    if (script.size() > 1) script.pop_front();
    return answer;
  }
};

inline CapturePartitionRevokePruneResult pruned(CapturePartitionRevokePruneOutcome outcome,
                                                std::optional<CapturePartitionLostReason> reason = std::nullopt) {
  return CapturePartitionRevokePruneResult{outcome, reason};
}

class RemovalFixture : public TransportFixture {
 protected:
  static inline const QString kMe = QStringLiteral("me");
  static inline const QString kGone = QStringLiteral("devR");
  static inline const QString kDocA = QStringLiteral("doc-a");
  static inline const QString kDocB = QStringLiteral("doc-b");

  RemovalFixture() {
    awaited(others.enter(*gone, QStringLiteral("active")));
    myBox = awaited(devices->ensureKeyPair(sodium, kUid));
    mySign = awaited(devices->ensureSignKeyPair(sodium, kUid));
    awaited(trusted->trust(kUid, kMe, mySign->publicKey, TrustOrigin::self));
    awaited(trusted->trust(kUid, kGone, gone->sign.publicKey, TrustOrigin::approverOfMe, gone->box.publicKey));
    awaited(anchorKeys->write(kUid, anchorKey, 1));
  }

  // Manifest version 1 signed here listing the documents.
  void publishManifest(QList<ManifestEntry> entries = {{kDocA, 1}}, const QList<RevokedDevice>& revoked = {}) {
    put("manifest/1", documentManifestToMap(signDocumentManifest(*sodium, entries, 1, 0, revoked, kMe,
                                                                 mySign->secretKey, kUid)));
  }
  // The document's partition with its escrow of `version` signed by `signer`.
  void putPartition(const QString& documentUid, const QString& partitionId, std::int64_t version,
                    const QString& signer) {
    const std::string document = "documents/" + documentUid.toStdString();
    put(document + "/meta/capture_partition", FirestoreFields{{"partitionId", partitionId}, {"createdAt", 1700}});
    put(document + "/partitions/" + partitionId.toStdString() + "/spk_escrow/" + std::to_string(version),
        spkEscrowToMap(SpkEscrowWire{version, partitionId, QByteArray(80, 's'), 1700, signer, QByteArray(64, 'g'),
                                     std::nullopt, std::nullopt, std::nullopt}));
  }
  void putMarker(const QString& documentUid, const QString& partitionId) {
    put("documents/" + documentUid.toStdString() + "/partitions/" + partitionId.toStdString() + "/owner_devices/devR",
        FirestoreFields{{"deviceId", kGone}, {"joinedAt", 1700}});
  }
  [[nodiscard]] bool exists(const std::string& rest) const { return stored(rest).has_value(); }

  [[nodiscard]] OwnerDeviceRemovalOrchestrator::Parts parts() {
    OwnerDeviceRemovalOrchestrator::Parts made;
    made.sodium = sodium;
    made.manifests = manifests;
    made.genesis = genesis;
    made.partitionKeys = heads;
    made.ownerDevices = owners;
    made.partitions = partitions;
    made.registry = registry;
    made.ring = ring;
    made.keychain = faulty;
    made.clock = fakeClock;
    return made;
  }
  [[nodiscard]] OwnerDeviceRemovalResult remove() {
    return awaited(OwnerDeviceRemovalOrchestrator(parts()).removeDevice(kGone, kMe, kUid));
  }
  [[nodiscard]] static const OwnerDeviceRemovalReport& reportOf(const OwnerDeviceRemovalResult& result) {
    static const OwnerDeviceRemovalReport none;
    const auto* progress = std::get_if<OwnerDeviceRemovalProgress>(&result);
    EXPECT_NE(progress, nullptr) << "refused: "
                                 << (progress ? "" : std::get<OwnerDeviceRemovalRefused>(result).reason.toStdString());
    return progress ? progress->report : none;
  }
  [[nodiscard]] std::optional<OwnerDeviceRemovalState> storedState() {
    return awaited(OwnerDeviceRemovalKeyStore(kv).read(kUid, kGone));
  }
  [[nodiscard]] std::optional<DocumentManifest> manifestAt(std::int64_t version) {
    return awaited(registry->fetchManifestVersion(version, kUid)).manifest;
  }
  [[nodiscard]] QString ringStatus() { return awaited(ring->fetchDevice(kGone, kUid))->status; }
  [[nodiscard]] QString goneFingerprint() const { return signKeyFingerprintHex(*sodium, gone->sign.publicKey); }

  std::shared_ptr<const Sodium> sodium = loadSodium();
  std::shared_ptr<testing::FailingSecretStore> secrets = std::make_shared<testing::FailingSecretStore>();
  std::shared_ptr<const KeychainKeyValueStore> kv = std::make_shared<const KeychainKeyValueStore>(
      secrets, HostChannels{}, std::make_shared<SyncIdentityWipeState>());
  std::shared_ptr<RemovalKeychain> faulty = std::make_shared<RemovalKeychain>(kv);
  std::shared_ptr<const EnrollmentRingTransport> ring = enrollmentRingTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentDekLaneTransport> lanes = documentDekLaneTransportFor(access(), tokenGetter());
  std::shared_ptr<const DocumentRegistryTransport> registry = documentRegistryTransportFor(access(), tokenGetter());
  std::shared_ptr<const CapturePartitionTransport> partitions = capturePartitionTransportFor(access(), tokenGetter());
  std::shared_ptr<const OwnerDevicesTransport> owners = ownerDevicesTransportFor(access(), tokenGetter());
  std::shared_ptr<const TrustedDeviceRegistry> trusted = std::make_shared<const TrustedDeviceRegistry>(kv, sodium);
  std::shared_ptr<const DeviceKeyStore> devices = std::make_shared<const DeviceKeyStore>(kv);
  std::shared_ptr<const AnchorKeyStore> anchorKeys = std::make_shared<const AnchorKeyStore>(kv);
  std::shared_ptr<const DocumentManifestFloorStore> floors = std::make_shared<const DocumentManifestFloorStore>(kv);
  std::shared_ptr<const DocumentManifestService> manifests =
      std::make_shared<const DocumentManifestService>(sodium, kMe, registry, trusted, floors);
  std::shared_ptr<ScriptedGenesis> genesis = std::make_shared<ScriptedGenesis>();
  std::shared_ptr<ScriptedPartitionKeys> heads = std::make_shared<ScriptedPartitionKeys>();
  std::shared_ptr<FakeClock> fakeClock =
      std::make_shared<FakeClock>(QDateTime::fromMSecsSinceEpoch(1750000000000, QTimeZone::utc()));
  testing::FakeDeviceRing others{sodium, ring, lanes, kUid};
  const testing::FakeRingDevice* gone = &others.make(kGone);
  SecretBytes anchorKey = SecretBytes::copyOf(QByteArray(32, '\x3a'));
  SharedKeyPair myBox;
  SharedKeyPair mySign;
};

}  // namespace pv::testsupport
