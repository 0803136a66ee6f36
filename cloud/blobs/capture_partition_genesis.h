// The owner side of a document's capture partition: minting it on the
// first owner computer that asks (genesis) and, everywhere else, adopting
// the partition the cloud names by opening and checking every escrowed
// version of its key. Local steps are stored before each cloud write, so an
// interrupted mint resumes with the same partition id and key. Between
// computers the store's create-only writes decide: a refused genesis is
// read back and the winner adopted. Keys never reach a log; key copies are
// wiped when their last holder lets go. Futures finish on the application's
// thread.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/keys/ring/ring_values.h"
#include "cloud/keys/services/capture_partition_services.h"
#include "core/json_text.h"

namespace pv {

class AccountKeyStore;
class AnchorKeyStore;
class AppDatabase;
class CapturePartitionTransport;
class Clock;
class DeviceKeyStore;
class DocumentBinding;
class EnrollmentRingTransport;
class KeychainCapturePartitionKeyStore;
class SecureKeyValueStore;
class Sodium;
class TrustedDeviceRegistry;
struct AnchorKeyRecord;
struct CapturePartitionRecord;
struct SpkEscrowWire;

struct CapturerListVerified {
  std::int64_t keyVersion = 0;
  QList<SpkEscrowGrantee> grantees;
};
// No verified list is stored for the version on this computer.
struct CapturerListUncheckable {
  std::int64_t keyVersion = 0;
};
// A precondition failed or the genesis is incomplete.
struct CapturerListUnavailable {
  CapturePartitionStartResult result;
};
struct CapturerListDiagnosed {
  CapturePartitionDiagnosis diagnosis;
};
using CapturerListRead =
    std::variant<CapturerListVerified, CapturerListUncheckable, CapturerListUnavailable, CapturerListDiagnosed>;

enum class CaptureRotationOutcome {
  written,                    // escrowed, grants submitted, marker cleared
  lostResumable,              // the escrow write was not confirmed
  diagnosed,                  // the partition cannot be trusted
  busyOtherRotationInFlight,  // a phased marker of another reason
  busyDifferentTarget,        // a phased marker of this reason for another change
  reissueConflict,            // escrowed, but the grant submission was refused as stale
  notActive,                  // this device is not active in the ring
  headListMissing,            // the head has no grantee list
  headListUnverifiable,       // the head's grantee list cannot be checked here
};
[[nodiscard]] QString captureRotationOutcomeName(CaptureRotationOutcome outcome);

struct CaptureRotationWriteResult {
  CaptureRotationOutcome outcome = CaptureRotationOutcome::lostResumable;
  std::optional<std::int64_t> keyVersion = std::nullopt;  // written, reissueConflict
  std::optional<CapturePartitionDiagnosis> diagnosis = std::nullopt;
  std::shared_ptr<const OrderedJson> pendingReissueRequest = nullptr;  // busyDifferentTarget
};

// One change of who may read a partition. The callbacks are optional.
struct CaptureRotationRequest {
  QString userUid;
  QString documentUid;
  QString deviceId;
  QString partitionId;
  PendingCaptureRotationReason reason = PendingCaptureRotationReason::capturerApprove;
  QStringList prunedDeviceIds = {};
  // The new list from the verified head list; may fail to abort.
  std::function<QFuture<QList<SpkEscrowGrantee>>(const QList<SpkEscrowGrantee>&)> planGrantees = {};
  // The grant request to keep in the marker for the new key and version.
  std::function<QFuture<std::shared_ptr<const OrderedJson>>(std::shared_ptr<const SecretBytes> spk,
                                                            std::int64_t version)>
      buildReissueRequest = {};
  // Whether the cloud committed the request.
  std::function<QFuture<bool>(const OrderedJson&)> submitReissue = {};
  std::function<bool(const OrderedJson&)> matchesCurrentAttempt = {};
};

// Restarts of one rotation after another computer took its version.
inline constexpr int kMaxCaptureRotationRestarts = 3;
// Reads of a refused version that find nothing before giving up.
inline constexpr int kCaptureEscrowWriteReads = 4;

class CloudCapturePartitionGenesisService final : public CapturePartitionGenesisService {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<const CapturePartitionTransport> transport;
    std::shared_ptr<const KeychainCapturePartitionKeyStore> partitionKeys;
    std::shared_ptr<const AccountKeyStore> accountKeys;
    std::shared_ptr<const DeviceKeyStore> deviceKeys;
    std::shared_ptr<const DocumentBinding> binding;
    std::shared_ptr<const TrustedDeviceRegistry> trusted;
    std::shared_ptr<const AnchorKeyStore> anchorKeys;
    std::shared_ptr<const EnrollmentRingTransport> ring;
    // Where the document key's wraps are held.
    std::shared_ptr<const SecureKeyValueStore> keychain;
    std::shared_ptr<const Clock> clock;
  };
  // Throws ArgumentError for a missing part.
  explicit CloudCapturePartitionGenesisService(Parts parts);

  // Never mints over a partition record; never adopts when a precondition
  // fails. Missing account or anchor keys fail with StateError.
  [[nodiscard]] QFuture<CapturePartitionStartResult> start(const QString& thisDeviceId, const QString& documentUid,
                                                           const QString& userUid) const override;
  [[nodiscard]] QFuture<CapturerListRead> adoptAndReadVerifiedList(const QString& thisDeviceId,
                                                                   const QString& documentUid,
                                                                   const QString& userUid) const;
  // The adoption step, also after a rotation lost its escrow write.
  [[nodiscard]] QFuture<CapturePartitionStartResult> adoptExisting(const QString& thisDeviceId,
                                                                   const QString& documentUid,
                                                                   const CapturePartitionRecord& record,
                                                                   const QString& userUid) const;
  // The escrow of the new version goes out before any grant changes; each
  // step is kept in the pending marker so an interrupted change resumes.
  // Callback failures, missing keys and transport failures fail the future.
  [[nodiscard]] QFuture<CaptureRotationWriteResult> rotateCaptureKeyEscrowFirst(CaptureRotationRequest request) const;
  // Rotates without the owner devices found revoked and the given ones.
  [[nodiscard]] QFuture<CapturePartitionRevokePruneResult> pruneRevokedSignersAndRotate(
      const QString& thisDeviceId, const QString& documentUid, const std::set<QString>& revokedDeviceIds,
      const QString& partitionId, const QString& userUid) const override;

  // False without a MAC or its key version, or for an anchor key of another
  // version; a record with a grantee list is checked with the list.
  [[nodiscard]] static bool anchorMacVerifies(const Sodium& sodium, const AnchorKeyRecord& anchor,
                                              const QString& documentUid, const QString& partitionId,
                                              const QString& userUid, std::int64_t version,
                                              const SpkEscrowWire& escrow);

 private:
  std::shared_ptr<const Parts> parts_;
};

}  // namespace pv
