// The two flows that run a document's partition start for a capture
// screen: starting shared capture from the start card (a minted or adopted
// partition has its record read again) and preparing an approval from the
// capture-device list (the partition adopted, this device's id and the key
// rotation to approve through handed over). Each ends in one outcome and
// never fails: an error is reported under the flow's context
// ("startCapturePartition", "resolveSpkForApproval") and given as
// CaptureFlowFailed. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <variant>

#include "cloud/blobs/capture_screen_state.h"
#include "cloud/blobs/capturer_grant_service.h"
#include "cloud/flows/capture/capture_flow_outcomes.h"

namespace pv {

// The start was refused for a precondition of the document or device.
struct CaptureStartRefused {
  CapturePartitionPrecondition precondition;
};
// Another computer has not finished setting the partition up.
struct CaptureStartIncomplete {};
// The partition could not be trusted; `words` tell why.
struct CaptureStartDiagnosed {
  QString words;
};

template <class Ready>
using CaptureStartOutcome = std::variant<Ready, CaptureStartRefused, CaptureStartIncomplete, CaptureStartDiagnosed,
                                         CaptureFlowFailed, CaptureFlowLeft>;

// Minted or adopted; the partition record is being read again.
struct SharedCaptureStarted {};
using SharedCaptureStartOutcome = CaptureStartOutcome<SharedCaptureStarted>;

// Adopted (or minted): the approval wizard may open with these.
struct CapturerApprovalPrepared {
  QString deviceId;
  CaptureKeyRotation rotate;
};
using CapturerApprovalPrepareOutcome = CaptureStartOutcome<CapturerApprovalPrepared>;

// Through capturePartitionStartProvider.
[[nodiscard]] QFuture<SharedCaptureStartOutcome> startSharedCapture(StateContainer& container,
                                                                    const CaptureDocumentKey& key,
                                                                    CaptureScreenShown shown);
// Through captureDeviceOperationsProvider's prepare.
[[nodiscard]] QFuture<CapturerApprovalPrepareOutcome> prepareCapturerApproval(StateContainer& container,
                                                                              const CaptureDocumentKey& key,
                                                                              CaptureScreenShown shown);

}  // namespace pv
