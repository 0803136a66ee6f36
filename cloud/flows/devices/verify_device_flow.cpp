#include "cloud/flows/devices/verify_device_flow.h"

#include <QByteArray>
#include <QCoreApplication>

#include <memory>
#include <optional>
#include <utility>

#include "app/state/telemetry.h"
#include "app/state/telemetry_values.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/services/ring_devices_state.h"
#include "core/future_watch.h"
#include "documents/encryption/settled_value.h"

namespace pv {

QFuture<VerifyDeviceOutcome> verifyDevice(StateContainer& container, VerifyDeviceRequest request,
                                          std::function<void()> trustChanged) {
  QObject* const app = QCoreApplication::instance();
  StateContainer* const state = &container;
  const std::weak_ptr<const void> lifetime = container.lifetime();
  std::shared_ptr<CrashReporter> reporter = container.read(crashReporterProvider);
  request.words = request.words.trimmed();
  QFuture<bool> adopted;
  try {
    adopted = thenOn(app, settledValueOf(container, deviceEnrollmentServiceProvider),
                     [=](const std::shared_ptr<const DeviceEnrollmentService>& kept) {
                       // The service stays until its answer is in.
                       return thenOn(app,
                                     kept->adoptApproverSignKeyIfCodeMatches(request.deviceId, request.words,
                                                                             request.userUid),
                                     [kept](const std::optional<QByteArray>& key) { return key.has_value(); });
                     });
  } catch (...) {
    adopted = QtFuture::makeExceptionalFuture<bool>(std::current_exception());
  }
  return continueOn(app, adopted, [=](const QFuture<bool>& ended) -> VerifyDeviceOutcome {
    if (std::exception_ptr error = failureOf(ended)) {
      recordErrorUnder(reporter, error, QStringLiteral("verifyApproverDevice"));
      return VerifyFailed{error};
    }
    if (!holdsValue(ended) || !ended.result()) return VerifyWordsMismatch{};
    if (!lifetime.expired()) {
      refreshTrustedDeviceIds(*state, request.userUid);
      if (trustChanged) trustChanged();
    }
    return DeviceVerified{};
  });
}

}  // namespace pv
