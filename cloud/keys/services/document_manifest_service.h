// Which document manifest of the account's chain this device may rely on.
// The chain is read from the head down: a version signed by a device this
// device verified, whose signature holds, is the newest verifiable one;
// versions signed by unknown (or tombstoned) keys are unanchored, versions
// whose signature fails, that do not decode or that carry another number
// are forgeries, and eight missing versions in a row end the walk as a
// forgery. On that reading rest the basis for appending the next version,
// its building and signing, the anchor beacon that couples it to the anchor
// key, the check of every pull against the manifest floor, the discovery of
// documents not yet bound here and the floor's state for the screens.
// Rollbacks, lost versions and lowered keys are alarms (results, never
// exceptions) and write nothing; transport failures propagate. Futures
// finish on the application's thread.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/keys/manifest/anchor_beacon.h"
#include "cloud/keys/manifest/document_manifest.h"
#include "cloud/keys/services/document_manifest_floor_store.h"

namespace pv {

class AnchorKeyStore;
class DeviceKeyStore;
class DocumentRegistryTransport;
class SecretBytes;
class SecureKeyValueStore;
class Sodium;
class TrustedDeviceRegistry;

// Null for absent.
using SharedSecretKey = std::shared_ptr<const SecretBytes>;

// The walk stops at this many missing versions in a row.
inline constexpr int kManifestMissLimit = 8;

struct NewestVerifiableResult {
  std::optional<DocumentManifest> manifest;
  std::optional<std::int64_t> unanchoredVersion;  // the highest met
  std::optional<QString> unanchoredSignerDeviceId;
  bool forgerySeen = false;
  std::optional<QString> forgedSignerDeviceId;  // the first met
};

struct ManifestAppendGenesis {};
struct ManifestAppendOk {
  DocumentManifest manifest;
  std::int64_t headVersion = 0;
};
struct ManifestAppendForged {
  DocumentManifest manifest;
  std::int64_t headVersion = 0;
  std::optional<QString> forgedSignerDeviceId;
};
struct ManifestAppendUnanchored {
  std::optional<DocumentManifest> manifest;
  std::int64_t headVersion = 0;
  std::optional<QString> unanchoredSignerDeviceId;
};
struct ManifestAppendNeedsReAnchorAdoption {};
struct ManifestAppendAlarmed {
  std::int64_t version = 0;  // the floor's or the head's
};
using ManifestAppendBasis =
    std::variant<ManifestAppendGenesis, ManifestAppendOk, ManifestAppendForged, ManifestAppendUnanchored,
                 ManifestAppendNeedsReAnchorAdoption, ManifestAppendAlarmed>;
// The bases a next version may be built on.
using ManifestAppendBasisOk = std::variant<ManifestAppendGenesis, ManifestAppendOk>;
[[nodiscard]] std::optional<ManifestAppendBasisOk> acceptableAppendBasis(const ManifestAppendBasis& basis);

struct PullFloorOk {
  std::optional<ManifestFloor> floor;  // none: neither a floor nor a manifest
};
struct PullFloorAlarmed {
  std::int64_t floorVersion = 0;
  std::optional<std::int64_t> manifestVersion;
};
struct PullFloorNeedsVerification {
  QString signerDeviceId;
  std::int64_t version = 0;
};
struct PullFloorSelfRevoked {};
using PullFloorResult = std::variant<PullFloorOk, PullFloorAlarmed, PullFloorNeedsVerification, PullFloorSelfRevoked>;

struct DocumentDiscoveryFound {
  QList<ManifestEntry> entries;
};
struct DocumentDiscoveryNeedsVerification {
  QString signerDeviceId;
};
struct DocumentDiscoveryNeedsAnchor {};
struct DocumentDiscoveryNoSurvivingAnchor {};
struct DocumentDiscoveryNoVerifiedVersion {};
struct DocumentDiscoveryRegressed {};
using DocumentDiscoveryResult =
    std::variant<DocumentDiscoveryFound, DocumentDiscoveryNeedsVerification, DocumentDiscoveryNeedsAnchor,
                 DocumentDiscoveryNoSurvivingAnchor, DocumentDiscoveryNoVerifiedVersion, DocumentDiscoveryRegressed>;

struct DocumentsFloorRecorded {
  std::int64_t manifestVersion = 0;
  friend bool operator==(const DocumentsFloorRecorded&, const DocumentsFloorRecorded&) = default;
};
struct DocumentsFloorNeedsAnchor {
  friend bool operator==(const DocumentsFloorNeedsAnchor&, const DocumentsFloorNeedsAnchor&) = default;
};
struct DocumentsFloorNoneYet {
  friend bool operator==(const DocumentsFloorNoneYet&, const DocumentsFloorNoneYet&) = default;
};
struct DocumentsFloorNotYetSynced {
  friend bool operator==(const DocumentsFloorNotYetSynced&, const DocumentsFloorNotYetSynced&) = default;
};
struct DocumentsFloorForged {
  std::optional<QString> forgedSignerDeviceId;
  friend bool operator==(const DocumentsFloorForged&, const DocumentsFloorForged&) = default;
};
struct DocumentsFloorUnanchored {
  friend bool operator==(const DocumentsFloorUnanchored&, const DocumentsFloorUnanchored&) = default;
};
using DocumentsFloorDisplayState =
    std::variant<DocumentsFloorRecorded, DocumentsFloorNeedsAnchor, DocumentsFloorNoneYet, DocumentsFloorNotYetSynced,
                 DocumentsFloorForged, DocumentsFloorUnanchored>;

enum class ApprovalManifestOutcome { published, notOnVerifiedHead, alreadySignedByThisDevice };

struct DekVersionResolved {
  std::int64_t dekVersion = 0;
  friend bool operator==(const DekVersionResolved&, const DekVersionResolved&) = default;
};
struct DekVersionManifestUnverifiable {
  friend bool operator==(const DekVersionManifestUnverifiable&, const DekVersionManifestUnverifiable&) = default;
};
struct DekVersionDocumentNotInManifest {
  friend bool operator==(const DekVersionDocumentNotInManifest&, const DekVersionDocumentNotInManifest&) = default;
};
using DekVersionResolution =
    std::variant<DekVersionResolved, DekVersionManifestUnverifiable, DekVersionDocumentNotInManifest>;

// This device's signing public key for the user, or none.
using OwnSignPublicKeyReader = std::function<QFuture<std::optional<QByteArray>>(const QString& userUid)>;

class DocumentManifestService {
 public:
  // Every part is required but the reader.
  DocumentManifestService(std::shared_ptr<const Sodium> sodium, QString thisDeviceId,
                          std::shared_ptr<const DocumentRegistryTransport> transport,
                          std::shared_ptr<const TrustedDeviceRegistry> trustedDeviceRegistry,
                          std::shared_ptr<const DocumentManifestFloorStore> floorStore,
                          OwnSignPublicKeyReader ownSignPublicKeyReader = {});

  [[nodiscard]] QFuture<NewestVerifiableResult> fetchNewestVerifiable(const QString& userUid) const;
  [[nodiscard]] QFuture<ManifestAppendBasis> fetchAppendBasis(const QString& userUid) const;
  // Fails with ArgumentError when the next version breaks the manifest's
  // limits.
  [[nodiscard]] QFuture<DocumentManifest> buildNextManifest(const ManifestAppendBasisOk& basis,
                                                            std::int64_t reAnchorEpoch, const QString& signerDeviceId,
                                                            SharedSecretKey signSecretKey, const QString& userUid,
                                                            const std::optional<ManifestEntry>& newEntry) const;
  [[nodiscard]] QFuture<AnchorBeacon> mintCouplingBeacon(SharedSecretKey anchorKey, std::int64_t anchorKeyVersion,
                                                         const DocumentManifest& manifest,
                                                         const QString& userUid) const;
  [[nodiscard]] QFuture<DocumentDiscoveryResult> discoverUnboundDocuments(bool obtainedViaRecovery,
                                                                          const QSet<QString>& boundDocumentUids,
                                                                          const QString& userUid) const;
  [[nodiscard]] QFuture<PullFloorResult> enforcePullFloor(const QString& userUid, SharedSecretKey anchorKey) const;
  // The head's entries again as the next version, signed by this device,
  // when the head is the newest verifiable manifest and not already ours.
  [[nodiscard]] QFuture<ApprovalManifestOutcome> publishApprovalManifest(SharedSecretKey anchorKey,
                                                                         std::int64_t anchorKeyVersion,
                                                                         SharedSecretKey signSecretKey,
                                                                         const QString& userUid) const;
  // The manifest with its coupling beacon, written together.
  [[nodiscard]] QFuture<void> appendManifestVersion(SharedSecretKey anchorKey, std::int64_t anchorKeyVersion,
                                                    const DocumentManifest& manifest, const QString& userUid) const;
  // The document's DEK version in the newest verifiable manifest, when that
  // manifest is not below the local floor.
  [[nodiscard]] QFuture<DekVersionResolution> resolveDekVersion(const QString& documentUid,
                                                                const QString& userUid) const;
  [[nodiscard]] QFuture<std::optional<BeaconCorroboration>> corroborateReAnchor(const DocumentManifest& manifest,
                                                                                SharedSecretKey anchorKey,
                                                                                const QString& userUid) const;

  [[nodiscard]] const std::shared_ptr<const DocumentRegistryTransport>& transport() const noexcept {
    return transport_;
  }
  [[nodiscard]] const std::shared_ptr<const TrustedDeviceRegistry>& trustedDeviceRegistry() const noexcept {
    return registry_;
  }
  [[nodiscard]] const std::shared_ptr<const DocumentManifestFloorStore>& floorStore() const noexcept { return floors_; }

  // The walk with the head read alongside (none: the account has no manifest).
  struct Walk {
    NewestVerifiableResult result;
    std::optional<std::int64_t> head;
  };
  [[nodiscard]] QFuture<Walk> walkChain(const QString& userUid) const;

 private:
  [[nodiscard]] QFuture<Walk> walkFrom(const QString& userUid, std::optional<std::int64_t> head) const;

  std::shared_ptr<const Sodium> sodium_;
  QString thisDeviceId_;
  std::shared_ptr<const DocumentRegistryTransport> transport_;
  std::shared_ptr<const TrustedDeviceRegistry> registry_;
  std::shared_ptr<const DocumentManifestFloorStore> floors_;
  OwnSignPublicKeyReader ownSignKey_;
};

// The service over a keychain-backed trusted registry and floor store.
[[nodiscard]] std::shared_ptr<DocumentManifestService> documentManifestServiceOver(
    std::shared_ptr<const Sodium> sodium, QString thisDeviceId,
    std::shared_ptr<const DocumentRegistryTransport> transport, std::shared_ptr<const SecureKeyValueStore> store,
    OwnSignPublicKeyReader ownSignPublicKeyReader = {});

// After an approval: publishApprovalManifest with this device's anchor key
// and signing key; none when either is not held here. Both keys are let go
// on every path.
using DocumentManifestServiceGetter = std::function<QFuture<std::shared_ptr<const DocumentManifestService>>()>;
[[nodiscard]] QFuture<std::optional<ApprovalManifestOutcome>> publishManifestAfterApproval(
    std::shared_ptr<const AnchorKeyStore> anchorKeyStore, std::shared_ptr<const DeviceKeyStore> deviceKeyStore,
    DocumentManifestServiceGetter manifestService, std::shared_ptr<const Sodium> sodium, const QString& userUid);

[[nodiscard]] QFuture<DocumentsFloorDisplayState> computeDocumentsFloorDisplayState(
    const DocumentManifestService& service, const QString& thisDeviceId, const QString& userUid);

}  // namespace pv
