// Approving, revoking and removing the capture devices of a document's
// capture partition. Approving and revoking are escrow-first key rotations
// (the caller hands in the rotation of a genesis service built for the same
// document): the new key version, listing the devices that may read it, is
// escrowed before the grants change through the maker's cloud functions,
// and the grant request waits in the pending marker until it is submitted.
// A device that holds grants without being listed is removed by revoking
// its grants, with no rotation. Planning aborts (name taken, the device
// cap, nothing to resume, already gone) become results before any key is
// minted. Futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "cloud/blobs/capture_partition_genesis.h"
#include "cloud/blobs/capturer_device_code.h"

namespace pv {

class AnchorKeyStore;
class Clock;
class SecureKeyValueStore;
class Sodium;
class SpkGrantTransport;

struct CapturerApproved {
  QStringList additionallyRevoked;  // grantee uids
  QStringList offeredAgain;         // grantee uids
};
struct CapturerApprovalRejected {
  QString reason;
};
struct CapturerApprovalNoAnchorKey {};
struct CapturerApprovalCodeMismatch {};
struct CapturerApprovalNameTaken {
  QString label;
};
struct CapturerApprovalCapReached {};
struct CapturerApprovalOtherPending {};
struct CapturerApprovalBusy {};
struct CapturerApprovalDiagnosed {
  CapturePartitionDiagnosis diagnosis;
};
struct CapturerApprovalLostResumable {};
struct CapturerApprovalGrantConflict {};
struct CapturerApprovalHeadListMissing {};
struct CapturerApprovalHeadListUnverifiable {};
struct CapturerApprovalNothingToFinish {};
using CapturerApprovalResult =
    std::variant<CapturerApproved, CapturerApprovalRejected, CapturerApprovalNoAnchorKey, CapturerApprovalCodeMismatch,
                 CapturerApprovalNameTaken, CapturerApprovalCapReached, CapturerApprovalOtherPending,
                 CapturerApprovalBusy, CapturerApprovalDiagnosed, CapturerApprovalLostResumable,
                 CapturerApprovalGrantConflict, CapturerApprovalHeadListMissing, CapturerApprovalHeadListUnverifiable,
                 CapturerApprovalNothingToFinish>;

struct CapturerRevokeWritten {
  QStringList additionallyRevoked;
  QStringList offeredAgain;
};
// The device is neither listed nor holds a live capture grant.
struct CapturerRevokeConflictNoLongerNeeded {};
struct CapturerRevokeOtherPending {
  QString granteeUid;  // of the pending revoke
};
struct CapturerRevokeBusy {};
struct CapturerRevokeDiagnosed {
  CapturePartitionDiagnosis diagnosis;
};
struct CapturerRevokeLostResumable {};
// The new version is escrowed; the grant changes were refused as stale.
struct CapturerRevokeGrantConflictRetry {};
struct CapturerRevokeRejected {
  QString reason;
};
struct CapturerRevokeHeadListMissing {};
struct CapturerRevokeHeadListUnverifiable {};
using CapturerRevokeResult =
    std::variant<CapturerRevokeWritten, CapturerRevokeConflictNoLongerNeeded, CapturerRevokeOtherPending,
                 CapturerRevokeBusy, CapturerRevokeDiagnosed, CapturerRevokeLostResumable,
                 CapturerRevokeGrantConflictRetry, CapturerRevokeRejected, CapturerRevokeHeadListMissing,
                 CapturerRevokeHeadListUnverifiable>;

// Its grants are revoked, or it had none.
struct CapturerRemoved {};
// Listed after all: revoke it instead.
struct CapturerRemoveNowListed {};
// No verified list is stored on this computer.
struct CapturerRemoveUncheckable {};
struct CapturerRemoveDiagnosed {
  CapturePartitionDiagnosis diagnosis;
};
// The partition is unavailable or the change was stale (no error), or the
// call failed (its error).
struct CapturerRemoveFailed {
  std::exception_ptr error;
};
using CapturerRemoveResult = std::variant<CapturerRemoved, CapturerRemoveNowListed, CapturerRemoveUncheckable,
                                          CapturerRemoveDiagnosed, CapturerRemoveFailed>;

// rotateCaptureKeyEscrowFirst of a genesis service for the same document.
using CaptureKeyRotation = std::function<QFuture<CaptureRotationWriteResult>(CaptureRotationRequest)>;
// adoptAndReadVerifiedList of a genesis service for the same document.
using CapturerListReader = std::function<QFuture<CapturerListRead>()>;

class CapturerGrantService {
 public:
  struct Parts {
    std::shared_ptr<const Sodium> sodium;
    std::shared_ptr<const SpkGrantTransport> grants;
    // When null, one over `keychain`.
    std::shared_ptr<const AnchorKeyStore> anchorKeys;
    std::shared_ptr<const SecureKeyValueStore> keychain;
    std::shared_ptr<const Clock> clock;
  };
  // Throws ArgumentError for a missing part.
  explicit CapturerGrantService(Parts parts);

  // Whether the typed words are the capturer fingerprint of the code's key.
  [[nodiscard]] bool enteredCodeMatches(const CapturerDeviceCode& code, const QString& typedWords) const;

  // Missing keys inside the rotation fail with StateError; cloud failures
  // other than a version conflict fail the future and leave the marker for
  // resumeApproval.
  [[nodiscard]] QFuture<CapturerApprovalResult> approve(const CapturerDeviceCode& code, const QString& thisDeviceId,
                                                        const QString& documentUid, const QString& typedWords,
                                                        const QString& label, const QString& userUid,
                                                        const QString& partitionId,
                                                        const CaptureKeyRotation& rotation) const;
  // Finishes the approval `marker` holds; never starts one.
  [[nodiscard]] QFuture<CapturerApprovalResult> resumeApproval(const QString& thisDeviceId, const QString& documentUid,
                                                               const PendingCaptureRotation& marker,
                                                               const QString& userUid, const QString& partitionId,
                                                               const CaptureKeyRotation& rotation) const;

  // Cloud failures fail the future and leave the marker for resumeRevoke.
  [[nodiscard]] QFuture<CapturerRevokeResult> revokeDeviceByKey(const QString& granteeUid,
                                                                const QString& captureDeviceId,
                                                                const QString& thisDeviceId, const QString& documentUid,
                                                                const QString& userUid, const QString& partitionId,
                                                                const CaptureKeyRotation& rotation) const;
  [[nodiscard]] QFuture<CapturerRevokeResult> resumeRevoke(const QString& thisDeviceId, const QString& documentUid,
                                                           const PendingCaptureRotation& marker, const QString& userUid,
                                                           const QString& partitionId,
                                                           const CaptureKeyRotation& rotation) const;

  // Revokes the grants of a device that is not listed; no rotation. Failures
  // of the list read and of listing the grants fail the future.
  [[nodiscard]] QFuture<CapturerRemoveResult> removeUnlistedDevice(const QString& granteeUid,
                                                                   const QString& captureDeviceId,
                                                                   const QString& documentUid, const QString& userUid,
                                                                   const QString& partitionId,
                                                                   const CapturerListReader& readList) const;

 private:
  std::shared_ptr<const Parts> parts_;
};

}  // namespace pv
