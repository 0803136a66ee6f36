// The words of the capture screens: what a failed start precondition, a
// partition diagnosis and a refused approval tell the user, the label of a
// ring device, the partition handoff code, the capture invite's QR text,
// and the text of an error placed after a screen's prefix. Plain text
// throughout. Futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "cloud/blobs/capturer_grant_service.h"
#include "cloud/keys/services/capture_partition_services.h"
#include "cloud/keys/services/document_manifest_service.h"

namespace pv {

class EnrollmentRingTransport;

// "Still finishing setup on another device — try again in a moment."
[[nodiscard]] QString captureStillFinishingSetupCopy();
[[nodiscard]] QString capturePartitionPreconditionCopy(CapturePartitionPrecondition precondition);

// For signerNotActive with a detail, the signing device's ring record is
// fetched; a failure of that fetch fails the future.
[[nodiscard]] QFuture<QString> capturePartitionDiagnosisCopy(CapturePartitionDiagnosisReason reason,
                                                             const std::optional<QString>& email,
                                                             std::shared_ptr<const EnrollmentRingTransport> ring,
                                                             const std::optional<QString>& detail,
                                                             const QString& ownerUid);

// Fails with ArgumentError ("result") for a success and for the results
// only the wizard explains.
[[nodiscard]] QFuture<QString> capturerApprovalFailureCopy(const CapturerApprovalResult& result,
                                                           const std::optional<QString>& email,
                                                           std::shared_ptr<const EnrollmentRingTransport> ring,
                                                           const QString& ownerUid);

// The e-mail (else "this account"), " · ", the device's display name, " (…",
// its short id and ")".
[[nodiscard]] QString humanDevicePairLabel(const std::optional<QString>& email, const QString& deviceId,
                                           const QString& fallback, const std::optional<QString>& name);

// What a capture device needs to find the partition; only the device reads
// it back.
struct CapturerPartitionHandoffCode {
  QString documentUid;
  QString partitionId;
  // "pennyvane-cappart-v1:" + document uid + ":" + partition id.
  [[nodiscard]] QString encode() const;
};

// The invite QR's text; the floor goes in only when it is recorded.
[[nodiscard]] QString captureInviteQrData(const std::optional<DocumentsFloorDisplayState>& floor,
                                          const QString& handoff, const std::optional<QString>& invite,
                                          const QString& ownerUid);

// An error as the capture screens print it after their prefixes: a state
// error as "Bad state: " and its message, any other by its own text.
[[nodiscard]] QString captureErrorText(const std::exception_ptr& error);

}  // namespace pv
