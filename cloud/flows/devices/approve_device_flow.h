// Approving a pending device from this computer: the account secret key is
// copied out of the keychain only for the enrolment service's approval,
// which wipes the copy; a successful approval then adds the approval
// manifest and has the ring lists and the trusted devices read again. The
// flow runs on in the application's state container after the screen that
// started it goes. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <variant>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/device_enrollment_service.h"

namespace pv {

struct ApproveDeviceRequest {
  QString userUid;
  QString targetDeviceId;
  QString typedWords;  // trimmed here
};

// This computer holds no account key (or the state went): nothing was asked.
struct ApprovalWithoutKey {};
// The enrolment service's answer.
struct ApprovalAnswered {
  DeviceApprovalResult result = DeviceApprovalResult::success;
};
// A fault before the service answered, reported as "approveDeviceConfirm".
struct ApprovalFailed {
  std::exception_ptr error;
};
using ApproveDeviceOutcome = std::variant<ApprovalWithoutKey, ApprovalAnswered, ApprovalFailed>;

// Runs the approval; a failed manifest publish after a success is only
// reported ("approvalManifestPublish"). Never fails.
[[nodiscard]] QFuture<ApproveDeviceOutcome> approveDevice(StateContainer& container, ApproveDeviceRequest request);

}  // namespace pv
