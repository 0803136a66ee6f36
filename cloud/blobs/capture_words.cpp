#include "cloud/blobs/capture_words.h"

#include <QCoreApplication>

#include <memory>
#include <type_traits>
#include <utility>

#include "cloud/blobs/capturer_card.h"
#include "cloud/keys/enrollment/enrollment_qr.h"
#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QString signerNotActiveCopy(const QString& label) {
  return u"Shared capture for this document was last set up by "_s + label +
         u", a device that is no longer active on your account. Nothing from it was used. Remove that device on an "
         u"active computer (Cloud → Devices) to set up a fresh key, or contact support."_s;
}

}  // namespace

QString captureStillFinishingSetupCopy() { return u"Still finishing setup on another device — try again in a moment."_s; }

QString capturePartitionPreconditionCopy(CapturePartitionPrecondition precondition) {
  switch (precondition) {
    case CapturePartitionPrecondition::documentNotSyncEnabled:
      return u"Enable cloud sync for this document first."_s;
    case CapturePartitionPrecondition::documentBindingMismatch:
      return u"This copy of the document is not bound for sync — re-materialize it first."_s;
    case CapturePartitionPrecondition::deviceNotActive:
      return u"This device is not an active sync device yet."_s;
    case CapturePartitionPrecondition::dekNotHeld:
      return u"This device does not hold this document's encryption key yet."_s;
  }
  return QString();
}

QFuture<QString> capturePartitionDiagnosisCopy(CapturePartitionDiagnosisReason reason,
                                               const std::optional<QString>& email,
                                               std::shared_ptr<const EnrollmentRingTransport> ring,
                                               const std::optional<QString>& detail, const QString& ownerUid) {
  switch (reason) {
    case CapturePartitionDiagnosisReason::forged:
      return QtFuture::makeReadyFuture(
          u"Shared capture for this document could not be verified — the signing device's key does not match what "
          u"it produced. Contact support before trusting any capture from this device."_s);
    case CapturePartitionDiagnosisReason::unanchored:
      return QtFuture::makeReadyFuture(
          u"Shared capture for this document was set up by a device this device doesn't trust — verify that "
          u"device, or contact support."_s);
    case CapturePartitionDiagnosisReason::escrowMissing:
      return QtFuture::makeReadyFuture(u"Shared capture could not be opened. Contact support."_s);
    case CapturePartitionDiagnosisReason::quarantined:
      return QtFuture::makeReadyFuture(
          u"This computer couldn't open the shared-capture key, or it wasn't the key for this document. If you "
          u"recently changed your account key, claim it again from a verified device and try again; otherwise "
          u"contact support."_s);
    case CapturePartitionDiagnosisReason::serverRollback:
      return QtFuture::makeReadyFuture(
          u"The server offered an older shared-capture key than this computer has already used. Nothing was "
          u"changed. Contact support."_s);
    case CapturePartitionDiagnosisReason::signerNotActive:
      break;
  }
  if (!detail.has_value()) {
    return QtFuture::makeReadyFuture(
        signerNotActiveCopy(humanDevicePairLabel(email, QString(), u"that device"_s, std::nullopt)));
  }
  if (!ring) return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(ArgumentError("ring", "is required")));
  return thenOn(QCoreApplication::instance(), ring->fetchDevice(*detail, ownerUid),
                [ring, email, id = *detail](const std::optional<DeviceEnrollmentRecord>& record) {
                  const QString label =
                      humanDevicePairLabel(email, id, record ? record->model : u"that device"_s,
                                           record ? record->name : std::nullopt);
                  return signerNotActiveCopy(label);
                });
}

QFuture<QString> capturerApprovalFailureCopy(const CapturerApprovalResult& result, const std::optional<QString>& email,
                                             std::shared_ptr<const EnrollmentRingTransport> ring,
                                             const QString& ownerUid) {
  return std::visit(
      [&](const auto& outcome) -> QFuture<QString> {
        using T = std::decay_t<decltype(outcome)>;
        auto ready = [](QString text) { return QtFuture::makeReadyFuture(std::move(text)); };
        if constexpr (std::is_same_v<T, CapturerApprovalNothingToFinish>) {
          return ready(u"Nothing is waiting to be finished — this approval may already be complete."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalRejected>) {
          return ready(outcome.reason);
        } else if constexpr (std::is_same_v<T, CapturerApprovalHeadListUnverifiable>) {
          return ready(u"This computer can't check this document's list of capture devices, so it will not change "
                       u"it. Try another computer on your account."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalHeadListMissing>) {
          return ready(u"Shared capture for this document was set up before capture devices could be checked, so "
                       u"its devices cannot be changed. Contact support."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalGrantConflict>) {
          return ready(u"The key was saved, but another change affected the capture devices at the same time. "
                       u"Refresh the list, then approve this device again."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalOtherPending>) {
          return ready(u"Another change to this document's capture devices is still waiting to finish. Finish it "
                       u"first — use \"Finish adding\" or \"Finish revoking\" on the capture-devices card — then "
                       u"approve this device."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalBusy>) {
          return ready(u"Another key rotation is already in progress for this document — try again in a moment."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalDiagnosed>) {
          return capturePartitionDiagnosisCopy(outcome.diagnosis.reason, email, ring, outcome.diagnosis.detail,
                                               ownerUid);
        } else if constexpr (std::is_same_v<T, CapturerApprovalLostResumable>) {
          return ready(u"The new key could not be confirmed saved, but nothing is lost. Go back and use \"Finish "
                       u"adding\" on the capture-devices card to complete it."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalCapReached>) {
          return ready(u"This document already has the most capture devices it can hold (16). Remove one first, "
                       u"then approve this one."_s);
        } else if constexpr (std::is_same_v<T, CapturerApprovalNameTaken>) {
          return ready(nameStepTakenRefusal(outcome.label));
        } else {
          return QtFuture::makeExceptionalFuture<QString>(
              std::make_exception_ptr(ArgumentError("result", "not an approval failure this card explains")));
        }
      },
      result);
}

QString humanDevicePairLabel(const std::optional<QString>& email, const QString& deviceId, const QString& fallback,
                             const std::optional<QString>& name) {
  return email.value_or(u"this account"_s) + u" · "_s + ringDeviceDisplayName(fallback, name) + u" (…"_s +
         shortRingDeviceId(deviceId) + u")"_s;
}

QString CapturerPartitionHandoffCode::encode() const {
  return u"pennyvane-cappart-v1:"_s + documentUid + u":"_s + partitionId;
}

QString captureInviteQrData(const std::optional<DocumentsFloorDisplayState>& floor, const QString& handoff,
                            const std::optional<QString>& invite, const QString& ownerUid) {
  std::optional<std::int64_t> version;
  if (floor) {
    if (const auto* recorded = std::get_if<DocumentsFloorRecorded>(&*floor)) version = recorded->manifestVersion;
  }
  return encodeCaptureInviteQr(version, handoff, invite, ownerUid);
}

QString captureErrorText(const std::exception_ptr& error) {
  if (!error) return errorText(error);
  try {
    std::rethrow_exception(error);
  } catch (const StateError& failure) {
    return u"Bad state: "_s + QString::fromUtf8(failure.what());
  } catch (...) {
    return errorText(error);
  }
}

}  // namespace pv
