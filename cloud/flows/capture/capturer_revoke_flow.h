// The flows that take a capture device's access away: revoking a device on
// the approved list (a grant conflict retried once at once), finishing an
// interrupted revoke from its banner, and removing a device that holds a
// grant off the list. Each ends in one outcome and never fails: an error is
// reported under the flow's context ("capturerRevoke",
// "finishRevokingCapturer", "capturerRemoveUnlisted") and given as
// CaptureFlowFailed. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <optional>
#include <variant>

#include "cloud/blobs/capture_device_operations.h"
#include "cloud/flows/capture/capture_flow_outcomes.h"

namespace pv {

// Written, or no longer needed: how many other devices had to be revoked
// with it, and whether a removed device offered itself again.
struct CapturerRevokeDone {
  qsizetype alsoRevoked = 0;
  bool offeredAgain = false;
};
// The partition could not be trusted; `words` tell why.
struct CapturerRevokeDiagnosedWords {
  QString words;
};
// Another device's revoke must finish first: its grant entry, none when it
// can no longer be found.
struct CapturerRevokeFinishOtherFirst {
  std::optional<SpkGrantEntry> pending;
};

// A second grant conflict ends as CapturerRevokeGrantConflictRetry.
using CapturerRevokeOutcome =
    std::variant<CapturerRevokeDone, CapturerRevokeBusy, CapturerRevokeDiagnosedWords, CapturerRevokeLostResumable,
                 CapturerRevokeFinishOtherFirst, CapturerRevokeGrantConflictRetry, CapturerRevokeRejected,
                 CapturerRevokeHeadListMissing, CapturerRevokeHeadListUnverifiable, CaptureFlowFailed,
                 CaptureFlowLeft>;

// A resumed revoke that ended without anything to tell: rejected, or not
// needed any more.
struct CapturerFinishRevokeQuiet {};
// Any other result: it could not finish yet.
struct CapturerFinishRevokeNotYet {};
using CapturerFinishRevokeOutcome = std::variant<CapturerRevokeDone, CapturerFinishRevokeQuiet,
                                                 CapturerFinishRevokeNotYet, CaptureFlowFailed, CaptureFlowLeft>;

struct CapturerRemoveDiagnosedWords {
  QString words;
};
// A failed removal, its error (when it carried one) reported.
using CapturerRemoveOutcome = std::variant<CapturerRemoved, CapturerRemoveNowListed, CapturerRemoveUncheckable,
                                           CapturerRemoveDiagnosedWords, CaptureFlowFailed, CaptureFlowLeft>;

// The device by its grantee uid and capture device id. Done, the
// capture-device list and the captured receipts are read again; at the end,
// while the dialog is there, the pending rotation is read again.
[[nodiscard]] QFuture<CapturerRevokeOutcome> revokeCapturer(StateContainer& container, const CapturePartitionKey& key,
                                                            const QString& granteeUid,
                                                            const QString& captureDeviceId, CaptureScreenShown shown);

// Whether `pending` names the device its revoke was for ("revokeUid");
// without one "Finish revoking" does nothing.
[[nodiscard]] bool capturerRevokeResumable(const PendingCaptureRotation& pending);
// At the end, while the card is shown, the pending rotation, the
// capture-device list and the captured receipts are read again.
[[nodiscard]] QFuture<CapturerFinishRevokeOutcome> finishRevokingCapturer(StateContainer& container,
                                                                          const CapturePartitionKey& key,
                                                                          const PendingCaptureRotation& pending,
                                                                          CaptureScreenShown shown);

// Removed or listed after all, the capture-device list is read again.
[[nodiscard]] QFuture<CapturerRemoveOutcome> removeUnlistedCapturer(StateContainer& container,
                                                                    const CapturePartitionKey& key,
                                                                    const UnlistedCapturer& device,
                                                                    CaptureScreenShown shown);

}  // namespace pv
