// The blocks of the Cloud Devices page that other screens build, each by
// the name of what it is; a null one shows nothing (tests replace them).
// UI thread only.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "app/state/state_fwd.h"

class QWidget;

namespace pv {

struct DeviceEnrollmentRecord;

struct CloudDevicesSeams {
  using Builder = std::function<QWidget*(StateContainer& container, const QString& userUid, QWidget* parent)>;
  Builder buildApprovalsTab;
  Builder buildRecoveryTab;
  Builder buildVerifyRequestListener;
  Builder buildUnexplainedDeviceNoticesHost;
  // The documents floor line of a set-up device.
  Builder buildDocumentsFloorLine;
  // The finish state's approved-by sentence and claim section.
  Builder buildApprovedBySentence;
  Builder buildClaimSection;
  // For the signed-out page the user is none.
  std::function<QWidget*(StateContainer& container, const std::optional<QString>& userUid, QWidget* parent)>
      buildResetCloudSetupCard;
  // The remove control of an active device's row.
  std::function<QWidget*(StateContainer& container, const DeviceEnrollmentRecord& record, const QString& userUid,
                         QWidget* parent)>
      buildRemoveDeviceControl;
};

// Each block over the screen that builds it.
extern const ComputedProvider<CloudDevicesSeams> cloudDevicesSeamsProvider;

}  // namespace pv
