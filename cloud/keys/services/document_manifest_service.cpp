#include "cloud/keys/services/document_manifest_service.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "cloud/keys/stores/trusted_device_registry.h"
#include "cloud/keys/transports/document_registry_transport.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {
namespace {

QObject* app() { return QCoreApplication::instance(); }

template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture<T>(std::move(value));
}

// One walk down the chain: what it needs and what it has found so far.
struct ChainWalk {
  std::shared_ptr<const Sodium> sodium;
  std::shared_ptr<const DocumentRegistryTransport> transport;
  OwnSignPublicKeyReader ownSignKey;
  QString thisDeviceId;
  QString userUid;
  std::map<QString, QByteArray> trusted;
  std::set<QString> tombstoned;                     // fingerprints
  std::optional<std::optional<QByteArray>> ownKey;  // asked once
  int misses = 0;
  NewestVerifiableResult result;

  [[nodiscard]] bool usable(const QByteArray& key) const {
    try {
      return tombstoned.count(signKeyFingerprintHex(*sodium, key)) == 0;
    } catch (const Error&) {
      return false;  // not a signing key at all
    }
  }
};
using Walker = std::shared_ptr<ChainWalk>;

// The signer's verified key; this device's own through the reader (a failing
// reader counts as none). A tombstoned key is no key.
QFuture<std::optional<QByteArray>> keyOf(const Walker& walk, const QString& signer) {
  const auto found = walk->trusted.find(signer);
  if (found != walk->trusted.end()) {
    return ready(walk->usable(found->second) ? std::optional<QByteArray>(found->second) : std::nullopt);
  }
  if (signer != walk->thisDeviceId || !walk->ownSignKey) return ready(std::optional<QByteArray>());
  const auto usableOwn = [walk] {
    const std::optional<QByteArray>& own = *walk->ownKey;
    return own && walk->usable(*own) ? own : std::nullopt;
  };
  if (walk->ownKey) return ready(usableOwn());
  QFuture<std::optional<QByteArray>> asked;
  try {
    asked = walk->ownSignKey(walk->userUid);
  } catch (...) {
    asked = ready(std::optional<QByteArray>());
  }
  const QFuture<std::optional<QByteArray>> read =
      recoverOn(app(), std::move(asked), [] { return std::optional<QByteArray>(); });
  return thenOn(app(), read, [walk, usableOwn](const std::optional<QByteArray>& own) {
    walk->ownKey = own;
    return usableOwn();
  });
}

QFuture<NewestVerifiableResult> stepDown(const Walker& walk, std::int64_t version) {
  if (version < 1) return ready(walk->result);
  return thenOn(app(), walk->transport->fetchManifestVersion(version, walk->userUid),
                [walk, version](const ManifestVersionRead& read) -> QFuture<NewestVerifiableResult> {
                  NewestVerifiableResult& result = walk->result;
                  if (!read.exists) {
                    if (++walk->misses >= kManifestMissLimit) {
                      result.forgerySeen = true;
                      return ready(result);
                    }
                    return stepDown(walk, version - 1);
                  }
                  walk->misses = 0;
                  if (!read.manifest || read.manifest->manifestVersion != version) {
                    result.forgerySeen = true;
                    return stepDown(walk, version - 1);
                  }
                  const DocumentManifest manifest = *read.manifest;
                  return thenOn(app(), keyOf(walk, manifest.signerDeviceId),
                                [walk, version, manifest](const std::optional<QByteArray>& key) {
                                  NewestVerifiableResult& found = walk->result;
                                  if (!key) {
                                    if (!found.unanchoredVersion) {
                                      found.unanchoredVersion = version;
                                      found.unanchoredSignerDeviceId = manifest.signerDeviceId;
                                    }
                                    return stepDown(walk, version - 1);
                                  }
                                  if (verifyDocumentManifest(*walk->sodium, manifest, *key, walk->userUid)) {
                                    found.manifest = manifest;
                                    return ready(found);
                                  }
                                  found.forgerySeen = true;
                                  if (!found.forgedSignerDeviceId) found.forgedSignerDeviceId = manifest.signerDeviceId;
                                  return stepDown(walk, version - 1);
                                });
                });
}

QList<ManifestEntry> withEntry(QList<ManifestEntry> entries, const std::optional<ManifestEntry>& added) {
  if (added) {
    entries.removeIf([&](const ManifestEntry& each) { return each.documentUid == added->documentUid; });
    entries.append(*added);
  }
  std::sort(entries.begin(), entries.end(),
            [](const ManifestEntry& a, const ManifestEntry& b) { return a.documentUid < b.documentUid; });
  return entries;
}

bool seedCovered(const AnchorBeaconFloorSeed& seed, const DocumentManifest& manifest) {
  return std::all_of(seed.entries.begin(), seed.entries.end(), [&](const AnchorBeaconFloorEntry& held) {
    return std::any_of(manifest.entries.begin(), manifest.entries.end(), [&](const ManifestEntry& offered) {
      return offered.documentUid == held.documentUid && offered.dekVersion >= held.dekVersion;
    });
  });
}

QFuture<std::optional<BeaconCorroboration>> beaconFrom(std::shared_ptr<const Sodium> sodium,
                                                       std::shared_ptr<const DocumentRegistryTransport> transport,
                                                       DocumentManifest manifest, SharedSecretKey anchorKey,
                                                       QString userUid, std::int64_t counter) {
  if (counter < 1) return ready(std::optional<BeaconCorroboration>());
  const QFuture<std::optional<AnchorBeacon>> fetched = transport->fetchBeacon(counter, userUid);
  return thenOn(app(), fetched,
                [sodium, transport, manifest, anchorKey, userUid, counter](const std::optional<AnchorBeacon>& beacon) {
                  if (beacon && beacon->epoch == manifest.reAnchorEpoch && seedCovered(beacon->floorSeed, manifest) &&
                      verifyAnchorBeaconMac(*sodium, *beacon, *anchorKey)) {
                    return ready(std::optional<BeaconCorroboration>(BeaconCorroboration{}));
                  }
                  return beaconFrom(sodium, transport, manifest, anchorKey, userUid, counter - 1);
                });
}

struct WalkAndFloor {
  DocumentManifestService::Walk walk;
  std::optional<ManifestFloor> floor;
};

QFuture<WalkAndFloor> walkAndFloor(const DocumentManifestService& service, const QString& userUid) {
  const std::shared_ptr<const DocumentManifestFloorStore> floors = service.floorStore();
  return thenOn(app(), service.walkChain(userUid), [floors, userUid](const DocumentManifestService::Walk& walk) {
    return thenOn(app(), floors->read(userUid), [walk](const std::optional<ManifestFloor>& floor) {
      return WalkAndFloor{walk, floor};
    });
  });
}

// A seeded floor met by an unanchored version at or above it, with nothing
// verified there: the user has to verify that signer first.
bool needsVerification(const WalkAndFloor& read) {
  const NewestVerifiableResult& found = read.walk.result;
  if (!read.floor || !read.floor->seeded || !found.unanchoredVersion) return false;
  if (*found.unanchoredVersion < read.floor->manifestVersion) return false;
  return !(found.manifest && found.manifest->manifestVersion >= read.floor->manifestVersion);
}

}  // namespace

std::optional<ManifestAppendBasisOk> acceptableAppendBasis(const ManifestAppendBasis& basis) {
  if (const auto* genesis = std::get_if<ManifestAppendGenesis>(&basis)) return ManifestAppendBasisOk(*genesis);
  if (const auto* ok = std::get_if<ManifestAppendOk>(&basis)) return ManifestAppendBasisOk(*ok);
  return std::nullopt;
}

DocumentManifestService::DocumentManifestService(std::shared_ptr<const Sodium> sodium, QString thisDeviceId,
                                                 std::shared_ptr<const DocumentRegistryTransport> transport,
                                                 std::shared_ptr<const TrustedDeviceRegistry> trustedDeviceRegistry,
                                                 std::shared_ptr<const DocumentManifestFloorStore> floorStore,
                                                 OwnSignPublicKeyReader ownSignPublicKeyReader)
    : sodium_(std::move(sodium)),
      thisDeviceId_(std::move(thisDeviceId)),
      transport_(std::move(transport)),
      registry_(std::move(trustedDeviceRegistry)),
      floors_(std::move(floorStore)),
      ownSignKey_(std::move(ownSignPublicKeyReader)) {
  if (!sodium_ || !transport_ || !registry_ || !floors_) {
    throw ArgumentError("DocumentManifestService", "must be given the library, transport, registry and floor store");
  }
}

QFuture<DocumentManifestService::Walk> DocumentManifestService::walkChain(const QString& userUid) const {
  const auto self = std::make_shared<const DocumentManifestService>(*this);
  return thenOn(app(), transport_->fetchHighestManifestVersionNumber(userUid),
                [self, userUid](const std::optional<std::int64_t>& head) { return self->walkFrom(userUid, head); });
}

QFuture<DocumentManifestService::Walk> DocumentManifestService::walkFrom(const QString& userUid,
                                                                         std::optional<std::int64_t> head) const {
  auto walk = std::make_shared<ChainWalk>();
  walk->sodium = sodium_;
  walk->transport = transport_;
  walk->ownSignKey = ownSignKey_;
  walk->thisDeviceId = thisDeviceId_;
  walk->userUid = userUid;
  const std::shared_ptr<const TrustedDeviceRegistry> registry = registry_;
  const QFuture<void> keysRead = thenOn(app(), registry->_readAll(userUid), [walk](std::map<QString, QByteArray> keys) {
    walk->trusted = std::move(keys);
  });
  const QFuture<void> tombstonesRead = thenOn(app(), keysRead, [walk, registry, userUid] {
    return thenOn(app(), registry->allTombstones(userUid), [walk](const QList<RevokedDevice>& tombstones) {
      for (const RevokedDevice& each : tombstones) walk->tombstoned.insert(each.signKeyFingerprint);
    });
  });
  return thenOn(app(), tombstonesRead, [walk, head] {
    return thenOn(app(), stepDown(walk, head.value_or(0)), [head](const NewestVerifiableResult& result) {
      return Walk{result, head};
    });
  });
}

QFuture<NewestVerifiableResult> DocumentManifestService::fetchNewestVerifiable(const QString& userUid) const {
  return thenOn(app(), walkChain(userUid), [](const Walk& walk) { return walk.result; });
}

QFuture<ManifestAppendBasis> DocumentManifestService::fetchAppendBasis(const QString& userUid) const {
  const auto self = std::make_shared<const DocumentManifestService>(*this);
  return thenOn(
      app(), transport_->fetchHighestManifestVersionNumber(userUid), [self, userUid](std::optional<std::int64_t> head) {
        return thenOn(app(), self->floors_->read(userUid),
                      [self, userUid, head](const std::optional<ManifestFloor>& floor) -> QFuture<ManifestAppendBasis> {
                        if (floor && (!head || *head < floor->manifestVersion)) {
                          return ready<ManifestAppendBasis>(ManifestAppendAlarmed{floor->manifestVersion});
                        }
                        if (!head) return ready<ManifestAppendBasis>(ManifestAppendGenesis{});
                        const std::int64_t floorEpoch = floor ? floor->reAnchorEpoch : 0;
                        return thenOn(
                            app(), self->walkFrom(userUid, head),
                            [floorEpoch](const Walk& walk) -> ManifestAppendBasis {
                              const NewestVerifiableResult& found = walk.result;
                              const std::int64_t top = *walk.head;
                              if (!found.manifest) {
                                if (!found.forgerySeen && found.unanchoredSignerDeviceId) {
                                  return ManifestAppendUnanchored{std::nullopt, top, found.unanchoredSignerDeviceId};
                                }
                                return ManifestAppendAlarmed{top};
                              }
                              if (floorEpoch < found.manifest->reAnchorEpoch)
                                return ManifestAppendNeedsReAnchorAdoption{};
                              if (found.manifest->manifestVersion == top) return ManifestAppendOk{*found.manifest, top};
                              if (found.forgerySeen)
                                return ManifestAppendForged{*found.manifest, top, found.forgedSignerDeviceId};
                              return ManifestAppendUnanchored{found.manifest, top, found.unanchoredSignerDeviceId};
                            });
                      });
      });
}

QFuture<DocumentManifest> DocumentManifestService::buildNextManifest(
    const ManifestAppendBasisOk& basis, std::int64_t reAnchorEpoch, const QString& signerDeviceId,
    SharedSecretKey signSecretKey, const QString& userUid, const std::optional<ManifestEntry>& newEntry) const {
  if (!signSecretKey) throw ArgumentError("signSecretKey", "must be given");
  QList<ManifestEntry> entries;
  QList<RevokedDevice> revoked;
  std::int64_t version = 1;
  std::int64_t epoch = 0;
  if (const auto* ok = std::get_if<ManifestAppendOk>(&basis)) {
    entries = ok->manifest.entries;
    revoked = ok->manifest.revokedDevices;
    version = ok->headVersion + 1;
    epoch = reAnchorEpoch;
  }
  entries = withEntry(std::move(entries), newEntry);
  const std::shared_ptr<const Sodium> sodium = sodium_;
  return thenOn(app(), registry_->allTombstones(userUid),
                [sodium, entries, revoked, version, epoch, signerDeviceId, signSecretKey,
                 userUid](const QList<RevokedDevice>& tombstones) {
                  const RevokedDevicesUnion all = unionRevokedDevices(revoked, {}, tombstones);
                  const QList<RevokedDevice>& devices =
                      std::visit([](const auto& each) -> const QList<RevokedDevice>& { return each.devices; }, all);
                  return signDocumentManifest(*sodium, entries, version, epoch, devices, signerDeviceId, *signSecretKey,
                                              userUid);
                });
}

QFuture<AnchorBeacon> DocumentManifestService::mintCouplingBeacon(SharedSecretKey anchorKey,
                                                                  std::int64_t anchorKeyVersion,
                                                                  const DocumentManifest& manifest,
                                                                  const QString& userUid) const {
  if (!anchorKey) throw ArgumentError("anchorKey", "must be given");
  const std::shared_ptr<const Sodium> sodium = sodium_;
  return thenOn(app(), transport_->fetchHighestBeaconCounter(userUid),
                [sodium, anchorKey, anchorKeyVersion, manifest](std::int64_t highest) {
                  AnchorBeaconFloorSeed seed{manifest.manifestVersion, {}};
                  for (const ManifestEntry& entry : manifest.entries) {
                    seed.entries.append(AnchorBeaconFloorEntry{entry.dekVersion, entry.documentUid});
                  }
                  return mintAnchorBeaconMac(*sodium, highest + 1, manifest.reAnchorEpoch, seed, *anchorKey,
                                             anchorKeyVersion, revokedDevicesDigest(*sodium, manifest.revokedDevices));
                });
}

QFuture<std::optional<BeaconCorroboration>> DocumentManifestService::corroborateReAnchor(
    const DocumentManifest& manifest, SharedSecretKey anchorKey, const QString& userUid) const {
  if (!anchorKey) return ready(std::optional<BeaconCorroboration>());
  const std::shared_ptr<const Sodium> sodium = sodium_;
  const std::shared_ptr<const DocumentRegistryTransport> transport = transport_;
  return thenOn(app(), transport->fetchHighestBeaconCounter(userUid),
                [sodium, transport, manifest, anchorKey, userUid](std::int64_t highest) {
                  return beaconFrom(sodium, transport, manifest, anchorKey, userUid, highest);
                });
}

QFuture<PullFloorResult> DocumentManifestService::enforcePullFloor(const QString& userUid,
                                                                   SharedSecretKey anchorKey) const {
  const auto self = std::make_shared<const DocumentManifestService>(*this);
  return thenOn(
      app(), walkAndFloor(*this, userUid),
      [self, userUid, anchorKey](const WalkAndFloor& read) -> QFuture<PullFloorResult> {
        const NewestVerifiableResult& found = read.walk.result;
        const std::optional<ManifestFloor>& floor = read.floor;
        if (needsVerification(read)) {
          return ready<PullFloorResult>(
              PullFloorNeedsVerification{*found.unanchoredSignerDeviceId, *found.unanchoredVersion});
        }
        if (!found.manifest) {
          if (!floor) return ready<PullFloorResult>(PullFloorOk{});
          return ready<PullFloorResult>(PullFloorAlarmed{floor->manifestVersion, std::nullopt});
        }
        const DocumentManifest manifest = *found.manifest;
        QFuture<std::optional<BeaconCorroboration>> corroboration = ready(std::optional<BeaconCorroboration>());
        if (manifest.reAnchorEpoch > (floor ? floor->reAnchorEpoch : 0)) {
          corroboration = self->corroborateReAnchor(manifest, anchorKey, userUid);
        }
        return thenOn(
            app(), corroboration, [self, userUid, manifest](const std::optional<BeaconCorroboration>& vouched) {
              return thenOn(
                  app(), self->floorStore()->raise(userUid, manifest, vouched),
                  [self, userUid, manifest](const ManifestFloorResult& raised) -> QFuture<PullFloorResult> {
                    if (const auto* alarm = std::get_if<ManifestFloorAlarmed>(&raised)) {
                      return ready<PullFloorResult>(PullFloorAlarmed{alarm->floorVersion, alarm->manifestVersion});
                    }
                    const ManifestFloor raisedFloor = std::get<ManifestFloorOk>(raised).floor;
                    if (manifest.revokedDevices.isEmpty()) {
                      return ready<PullFloorResult>(PullFloorOk{raisedFloor});
                    }
                    return thenOn(app(),
                                  self->trustedDeviceRegistry()->pruneRevoked(
                                      self->sodium_, userUid, self->thisDeviceId_, manifest.revokedDevices),
                                  [raisedFloor](bool selfRevoked) -> PullFloorResult {
                                    if (selfRevoked) return PullFloorSelfRevoked{};
                                    return PullFloorOk{raisedFloor};
                                  });
                  });
            });
      });
}

QFuture<DocumentDiscoveryResult> DocumentManifestService::discoverUnboundDocuments(
    bool obtainedViaRecovery, const QSet<QString>& boundDocumentUids, const QString& userUid) const {
  const auto self = std::make_shared<const DocumentManifestService>(*this);
  return thenOn(app(), registry_->_readAll(userUid),
                [self, obtainedViaRecovery, boundDocumentUids,
                 userUid](const std::map<QString, QByteArray>& trusted) -> QFuture<DocumentDiscoveryResult> {
                  if (trusted.empty()) {
                    if (obtainedViaRecovery)
                      return ready<DocumentDiscoveryResult>(DocumentDiscoveryNoSurvivingAnchor{});
                    return ready<DocumentDiscoveryResult>(DocumentDiscoveryNeedsAnchor{});
                  }
                  return thenOn(app(), walkAndFloor(*self, userUid),
                                [boundDocumentUids](const WalkAndFloor& read) -> DocumentDiscoveryResult {
                                  const NewestVerifiableResult& found = read.walk.result;
                                  const bool atFloor =
                                      !read.floor || (found.manifest &&
                                                      found.manifest->manifestVersion >= read.floor->manifestVersion);
                                  if (atFloor) {
                                    if (!found.manifest) {
                                      if (!read.walk.head) return DocumentDiscoveryFound{};
                                      return DocumentDiscoveryNoVerifiedVersion{};
                                    }
                                    DocumentDiscoveryFound unbound;
                                    for (const ManifestEntry& entry : found.manifest->entries) {
                                      if (!boundDocumentUids.contains(entry.documentUid)) unbound.entries.append(entry);
                                    }
                                    return unbound;
                                  }
                                  if (needsVerification(read)) {
                                    return DocumentDiscoveryNeedsVerification{*found.unanchoredSignerDeviceId};
                                  }
                                  return DocumentDiscoveryRegressed{};
                                });
                });
}

std::shared_ptr<DocumentManifestService> documentManifestServiceOver(
    std::shared_ptr<const Sodium> sodium, QString thisDeviceId,
    std::shared_ptr<const DocumentRegistryTransport> transport, std::shared_ptr<const SecureKeyValueStore> store,
    OwnSignPublicKeyReader ownSignPublicKeyReader) {
  auto registry = std::make_shared<const TrustedDeviceRegistry>(store, sodium);
  auto floors = std::make_shared<const DocumentManifestFloorStore>(store);
  return std::make_shared<DocumentManifestService>(std::move(sodium), std::move(thisDeviceId), std::move(transport),
                                                   std::move(registry), std::move(floors),
                                                   std::move(ownSignPublicKeyReader));
}

QFuture<DocumentsFloorDisplayState> computeDocumentsFloorDisplayState(const DocumentManifestService& service,
                                                                      const QString& thisDeviceId,
                                                                      const QString& userUid) {
  const auto self = std::make_shared<const DocumentManifestService>(service);
  return thenOn(
      app(), service.floorStore()->read(userUid),
      [self, thisDeviceId, userUid](const std::optional<ManifestFloor>& floor) -> QFuture<DocumentsFloorDisplayState> {
        if (floor) return ready<DocumentsFloorDisplayState>(DocumentsFloorRecorded{floor->manifestVersion});
        return thenOn(app(), self->trustedDeviceRegistry()->_readAll(userUid),
                      [self, thisDeviceId, userUid](const std::map<QString, QByteArray>& trusted) {
                        const bool other = std::any_of(trusted.begin(), trusted.end(),
                                                       [&](const auto& each) { return each.first != thisDeviceId; });
                        return thenOn(app(), self->walkChain(userUid),
                                      [other](const DocumentManifestService::Walk& walk) -> DocumentsFloorDisplayState {
                                        if (!walk.head || walk.result.manifest) {
                                          if (!other) return DocumentsFloorNeedsAnchor{};
                                          if (!walk.head) return DocumentsFloorNoneYet{};
                                          return DocumentsFloorNotYetSynced{};
                                        }
                                        if (walk.result.forgerySeen) {
                                          return DocumentsFloorForged{walk.result.forgedSignerDeviceId};
                                        }
                                        return DocumentsFloorUnanchored{};
                                      });
                      });
      });
}

}  // namespace pv
