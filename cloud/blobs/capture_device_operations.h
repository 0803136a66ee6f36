// The operations the capture-device screens run, as one state value a test
// may replace: preparing an approval (adopting the document's partition and
// handing over its key rotation), approving, finishing an unfinished
// approval or revoke, revoking, removing an unlisted device and listing the
// grants. Each default assembles a fresh genesis service and grant service
// from the container when it runs, after libsodium and this device's id
// have loaded. Futures finish on the application's thread. UI thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>

#include "app/state/state_fwd.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/blobs/capturer_grant_service.h"

namespace pv {

// A prepared approval: how the partition start ended, and with a minted or
// adopted partition this device's id and the rotation to approve through.
struct CapturerApprovalPreparation {
  CapturePartitionStartResult started;
  QString deviceId;
  CaptureKeyRotation rotate;
};

struct CapturerApprovalAsk {
  CapturerDeviceCode code;
  QString deviceId;
  QString documentUid;
  QString typedWords;
  QString label;
  QString userUid;
  QString partitionId;
  CaptureKeyRotation rotate;
};

struct CaptureDeviceOperations {
  std::function<QFuture<CapturerApprovalPreparation>(StateContainer&, const CaptureDocumentKey&)> prepare;
  std::function<QFuture<CapturerApprovalResult>(StateContainer&, const CapturerApprovalAsk&)> approve;
  std::function<QFuture<CapturerApprovalResult>(StateContainer&, const CapturePartitionKey&,
                                                const PendingCaptureRotation&)>
      resumeApproval;
  // The device by its grantee uid and capture device id.
  std::function<QFuture<CapturerRevokeResult>(StateContainer&, const CapturePartitionKey&, const QString&,
                                              const QString&)>
      revoke;
  std::function<QFuture<CapturerRevokeResult>(StateContainer&, const CapturePartitionKey&,
                                              const PendingCaptureRotation&)>
      resumeRevoke;
  std::function<QFuture<CapturerRemoveResult>(StateContainer&, const CapturePartitionKey&, const UnlistedCapturer&)>
      removeUnlisted;
  std::function<QFuture<QList<SpkGrantEntry>>(StateContainer&, const CapturePartitionKey&)> listGrants;
};
extern const ComputedProvider<CaptureDeviceOperations> captureDeviceOperationsProvider;

}  // namespace pv
