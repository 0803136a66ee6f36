// The flows of approving a capture device: the wizard's approval of one
// device code, finishing an approval that was interrupted (from the add
// banner), and what follows the wizard's close on the capture-device list.
// Each ends in one outcome and never fails: an error is reported under the
// flow's context ("capturerApprove", "finishAddingCapturer",
// "resolveSpkForApproval") and given as a failure outcome. The key bytes a
// rotation holds stay in the grant service's SecretBytes. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <variant>

#include "cloud/blobs/capture_device_operations.h"
#include "cloud/blobs/capturer_device_code.h"
#include "cloud/flows/capture/capture_flow_outcomes.h"

namespace pv {

// Approved, or finished: how many other devices had to be revoked with it,
// and whether a removed device offered itself again (and was kept out).
struct CapturerApprovalDone {
  qsizetype alsoRevoked = 0;
  bool offeredAgain = false;
};
// A refusal told in `words` (capturerApprovalFailureCopy).
struct CapturerApprovalRefused {
  QString words;
};

using CapturerApprovalOutcome =
    std::variant<CapturerApprovalDone, CapturerApprovalCodeMismatch, CapturerApprovalNameTaken,
                 CapturerApprovalNoAnchorKey, CapturerApprovalRefused, CaptureFlowFailed, CaptureFlowLeft>;

// Finishing failed; with `syncIdentityWipeStuck` the error was the stuck
// wipe of this device's old sync identity.
struct CapturerFinishAddFailed {
  bool syncIdentityWipeStuck = false;
};
using CapturerFinishAddOutcome =
    std::variant<CapturerApprovalDone, CapturerApprovalRefused, CapturerFinishAddFailed, CaptureFlowLeft>;

// The wizard's step after the close was done.
struct CapturerApprovalClosed {};
using CapturerApprovalCloseOutcome = std::variant<CapturerApprovalClosed, CaptureFlowFailed, CaptureFlowLeft>;

// The approval of `ask`, its refusals told for `ask.userUid`.
[[nodiscard]] QFuture<CapturerApprovalOutcome> approveCapturer(StateContainer& container, const CapturerApprovalAsk& ask,
                                                               CaptureScreenShown shown);

// Resumes the approval `pending` marks; while the card is shown at the end
// it has the pending rotation and the capture-device list read again. An
// error is also written to the diagnostic log by its type.
[[nodiscard]] QFuture<CapturerFinishAddOutcome> finishAddingCapturer(StateContainer& container,
                                                                     const CapturePartitionKey& key,
                                                                     const PendingCaptureRotation& pending,
                                                                     CaptureScreenShown shown);

// After the wizard closed, whatever it achieved: the capture-device list is
// read again and, for a wizard opened from a join request, the request is
// deleted and the requests read again.
[[nodiscard]] QFuture<CapturerApprovalCloseOutcome> closeCapturerApproval(
    StateContainer& container, const CapturePartitionKey& key, const std::optional<CapturerDeviceCode>& candidate,
    CaptureScreenShown shown);

}  // namespace pv
