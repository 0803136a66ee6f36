// What owner-device removal asks of a document's capture partition: the
// key version this device holds as the partition's head, starting the
// partition here (adopting it or minting it), and rotating its key without
// revoked signers. The partition machinery itself lives with the blobs and
// capture services; until it is wired, the stand-ins below hold no
// partition: every start incomplete (so a removal stays open rather than
// passing over a partition it could not check) and every rotation lost.
// The key store is the keychain's (cloud/blobs). Futures finish on the
// application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "app/state/state_fwd.h"

namespace pv {

enum class CapturePartitionPrecondition { documentNotSyncEnabled, documentBindingMismatch, deviceNotActive, dekNotHeld };
[[nodiscard]] QString capturePartitionPreconditionName(CapturePartitionPrecondition precondition);

// Why a partition cannot be trusted: an escrow fails its provenance or
// anchor MAC check (forged); its signer is untrusted and no valid MAC
// vouches for it (unanchored); the cloud names the partition but holds no
// escrow (escrowMissing); the escrow does not open or is another
// partition's key (quarantined); its signer is no longer an active device
// (signerNotActive); the cloud names no partition although one is known
// here, or its highest escrow is below the head held here (serverRollback).
enum class CapturePartitionDiagnosisReason {
  forged,
  unanchored,
  escrowMissing,
  quarantined,
  signerNotActive,
  serverRollback,
};
[[nodiscard]] QString capturePartitionDiagnosisReasonName(CapturePartitionDiagnosisReason reason);

struct CapturePartitionPreconditionFailed {
  CapturePartitionPrecondition precondition = CapturePartitionPrecondition::documentNotSyncEnabled;
};
struct CapturePartitionDiagnosis {
  CapturePartitionDiagnosisReason reason = CapturePartitionDiagnosisReason::serverRollback;
  // The signer device's id where the reason concerns the signer.
  std::optional<QString> detail;
  // A forged escrow version was met on the way to the diagnosis.
  bool forgedVersionSeen = false;
};
// Adoption or minting could not finish now.
struct CapturePartitionGenesisIncomplete {};
struct CapturePartitionAdopted {
  std::int64_t keyVersion = 0;
  QString partitionId;
};
// A new partition at key version 1.
struct CapturePartitionMinted {
  QString partitionId;
  std::int64_t keyVersion = 1;
};
using CapturePartitionStartResult =
    std::variant<CapturePartitionPreconditionFailed, CapturePartitionDiagnosis, CapturePartitionGenesisIncomplete,
                 CapturePartitionAdopted, CapturePartitionMinted>;

enum class CapturePartitionRevokePruneOutcome {
  written,    // rotated without the revoked signers
  notNeeded,  // nothing to prune, or this device is not active in the ring
  busy,       // another rotation is pending
  lost,       // the rotation did not happen
};
enum class CapturePartitionLostReason { busyOtherRotationInFlight, diagnosed, headListUnverifiable };
[[nodiscard]] QString capturePartitionLostReasonName(CapturePartitionLostReason reason);

struct CapturePartitionRevokePruneResult {
  CapturePartitionRevokePruneOutcome outcome = CapturePartitionRevokePruneOutcome::lost;
  std::optional<CapturePartitionLostReason> lostReason = std::nullopt;  // when lost
  std::optional<std::int64_t> keyVersion = std::nullopt;               // when written
};

class CapturePartitionGenesisService {
 public:
  virtual ~CapturePartitionGenesisService() = default;
  [[nodiscard]] virtual QFuture<CapturePartitionStartResult> start(const QString& thisDeviceId,
                                                                   const QString& documentUid,
                                                                   const QString& userUid) const = 0;
  [[nodiscard]] virtual QFuture<CapturePartitionRevokePruneResult> pruneRevokedSignersAndRotate(
      const QString& thisDeviceId, const QString& documentUid, const std::set<QString>& revokedDeviceIds,
      const QString& partitionId, const QString& userUid) const = 0;
};

class CapturePartitionKeyStore {
 public:
  virtual ~CapturePartitionKeyStore() = default;
  // None when this device holds no head version of the partition.
  [[nodiscard]] virtual QFuture<std::optional<std::int64_t>> readHeadVersion(const QString& userUid,
                                                                             const QString& documentUid,
                                                                             const QString& partitionId) const = 0;
};

class NoCapturePartitionGenesisService final : public CapturePartitionGenesisService {
 public:
  [[nodiscard]] QFuture<CapturePartitionStartResult> start(const QString& thisDeviceId, const QString& documentUid,
                                                           const QString& userUid) const override;
  [[nodiscard]] QFuture<CapturePartitionRevokePruneResult> pruneRevokedSignersAndRotate(
      const QString& thisDeviceId, const QString& documentUid, const std::set<QString>& revokedDeviceIds,
      const QString& partitionId, const QString& userUid) const override;
};

// The stand-in until the capture partitions are wired.
extern const ComputedProvider<std::shared_ptr<const CapturePartitionGenesisService>>
    capturePartitionGenesisServiceProvider;

}  // namespace pv
