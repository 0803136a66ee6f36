// Removing one of the account's own devices in four resumable steps: (1)
// the account's documents are enumerated from the accepted manifest floor
// and each capture partition is adopted and classified, (2) the device is
// revoked in the ring together with a new manifest, signed here, that names
// it among the revoked devices and is coupled to the anchor key by a new
// beacon, (3) this device forgets it and keeps its tombstone, (4) every
// partition whose head escrow it signed gets a key without it. The progress
// is stored in the keychain after every step; a later `removeDevice` for
// the same device goes on from there. The push-token and owner-marker
// clean-ups are best effort on every run, each bounded by 15 s on the
// clock. The anchor key and the signing secret live in guarded memory only
// while a run needs them. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/capture_partition_services.h"
#include "cloud/keys/stores/owner_device_removal_key_store.h"
#include "core/error.h"

namespace pv {

class AnchorKeyStore;
class CapturePartitionTransport;
class Clock;
class DeviceKeyStore;
class DocumentManifestService;
class DocumentRegistryTransport;
class EnrollmentRingTransport;
class OwnerDevicesTransport;
class SecureKeyValueStore;
class Sodium;
class TrustedDeviceRegistry;

namespace removal_refusal {
inline constexpr const char* kNoAnchorKey =
    "this device holds no K_anchor — it cannot author the manifest version a removal requires";
inline constexpr const char* kSelfRevoked =
    "this device has itself been removed from the account — it cannot remove another device";
inline constexpr const char* kRollbackAlarm =
    "a prior manifest version could not be verified (rollback alarm) — resolve that before removing a device";
inline constexpr const char* kRevokedListFull =
    "the revoked-devices list is full — this removal cannot be recorded without silently dropping an existing "
    "entry; see [Q-668]";
}  // namespace removal_refusal

// Why a run stopped before its step wrote anything.
class OwnerDeviceRemovalRefusal : public Error {
 public:
  using Error::Error;
};

struct OwnerDeviceRemovalReport {
  bool noDocumentsPath = false;
  QList<PartitionRef> sweepPending;
  // The partitions whose rotation did not happen in this run, with the
  // reason the genesis service gave.
  std::map<PartitionRef, CapturePartitionLostReason> pendingReasons;
  QList<PartitionRef> needsAdoptionRetry;
  QList<OwnerDeviceRemovalStructuralFailure> structuralFailures;

  [[nodiscard]] bool fullyComplete() const { return sweepPending.isEmpty() && needsAdoptionRetry.isEmpty(); }
};

struct OwnerDeviceRemovalProgress {
  OwnerDeviceRemovalReport report;
};
struct OwnerDeviceRemovalRefused {
  QString reason;
};
using OwnerDeviceRemovalResult = std::variant<OwnerDeviceRemovalProgress, OwnerDeviceRemovalRefused>;

class OwnerDeviceRemovalOrchestrator {
 public:
  static constexpr std::chrono::seconds kCleanUpLimit{15};

  struct Parts {
    std::shared_ptr<const Sodium> sodium;                                  // required
    std::shared_ptr<const DocumentManifestService> manifests;              // required
    std::shared_ptr<const CapturePartitionGenesisService> genesis;         // required
    std::shared_ptr<const CapturePartitionKeyStore> partitionKeys;         // required
    std::shared_ptr<const OwnerDevicesTransport> ownerDevices;             // none: no clean-ups
    // This platform has no native twins: the three transports are required.
    std::shared_ptr<const CapturePartitionTransport> partitions;
    std::shared_ptr<const DocumentRegistryTransport> registry;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    // The store the defaults of the four stores below are made over.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    std::shared_ptr<const TrustedDeviceRegistry> trusted;
    std::shared_ptr<const DeviceKeyStore> deviceKeys;
    std::shared_ptr<const AnchorKeyStore> anchorKeys;
    std::shared_ptr<const OwnerDeviceRemovalKeyStore> removals;
    std::shared_ptr<Clock> clock;  // the system clock when none
    std::chrono::milliseconds markerSweepLimit = kCleanUpLimit;
  };

  // Throws ArgumentError for a missing required part, and the StateError of
  // nativeDefaultFor for a missing transport.
  explicit OwnerDeviceRemovalOrchestrator(Parts parts);

  // `thisDeviceId` is this device's enrolment id: it signs the manifest and
  // acts in the partition operations. A refusal is a result; any other
  // failure reaches the caller, and the steps stored before it stay done.
  [[nodiscard]] QFuture<OwnerDeviceRemovalResult> removeDevice(const QString& removedDeviceId,
                                                               const QString& thisDeviceId,
                                                               const QString& userUid) const;

 private:
  struct Shared;
  std::shared_ptr<const Shared> shared_;
};

// A new store over the shared keychain store, for the screens that build
// the orchestrator.
extern const ComputedProvider<std::shared_ptr<const OwnerDeviceRemovalKeyStore>> removalKeyStoreProvider;

}  // namespace pv
