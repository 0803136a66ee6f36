// Verifying another device of the ring out of band: the typed words are
// compared with the device's ring keys and, when they match, its sign key
// is recorded in this computer's trusted-device registry and the trusted
// devices and the trust report are read again. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <variant>

#include "app/state/state_fwd.h"

namespace pv {

struct VerifyDeviceRequest {
  QString userUid;
  QString deviceId;
  QString words;  // trimmed here
};

struct DeviceVerified {};
struct VerifyWordsMismatch {};
// A fault, reported as "verifyApproverDevice".
struct VerifyFailed {
  std::exception_ptr error;
};
using VerifyDeviceOutcome = std::variant<DeviceVerified, VerifyWordsMismatch, VerifyFailed>;

// `trustChanged` has the trust report read again after a verification.
// Never fails.
[[nodiscard]] QFuture<VerifyDeviceOutcome> verifyDevice(StateContainer& container, VerifyDeviceRequest request,
                                                        std::function<void()> trustChanged);

}  // namespace pv
