#include "ui/cloud/devices/cloud_devices_seams.h"

#include "app/state/state_container.h"
#include "ui/cloud/devices/claim_account_key_section.h"
#include "ui/cloud/devices/device_approvals.h"
#include "ui/cloud/devices/device_verification.h"
#include "ui/cloud/devices/owner_device_removal_flow.h"
#include "ui/cloud/devices/unexplained_device_notices.h"
#include "ui/cloud/recovery/recovery_tab.h"
#include "ui/cloud/recovery/reset_cloud_setup_card.h"

namespace pv {

const ComputedProvider<CloudDevicesSeams> cloudDevicesSeamsProvider(QStringLiteral("cloudDevicesSeamsProvider"),
                                                                    [](Ref&) {
  CloudDevicesSeams seams;
  seams.buildApprovalsTab = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return approvalsTab(container, userUid, parent);
  };
  seams.buildDocumentsFloorLine = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return ringDocumentsFloorLine(container, userUid, QStringLiteral("claimSectionDocumentsFloor"), parent);
  };
  seams.buildApprovedBySentence = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return approvedBySentence(container, userUid, parent);
  };
  seams.buildClaimSection = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return claimAccountKeySection(container, userUid, parent);
  };
  seams.buildVerifyRequestListener = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return verifyRequestListener(container, userUid, parent);
  };
  seams.buildRecoveryTab = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return recoveryTab(container, userUid, parent);
  };
  seams.buildResetCloudSetupCard = [](StateContainer& container, const std::optional<QString>& userUid,
                                      QWidget* parent) { return resetCloudSetupCard(container, userUid, parent); };
  seams.buildUnexplainedDeviceNoticesHost = [](StateContainer& container, const QString& userUid, QWidget* parent) {
    return unexplainedDeviceNoticesHost(container, userUid, parent);
  };
  seams.buildRemoveDeviceControl = [](StateContainer& container, const DeviceEnrollmentRecord& record,
                                      const QString& userUid,
                                      QWidget* parent) { return removeDeviceButton(container, record, userUid, parent); };
  return seams;
});

}  // namespace pv
