#include "cloud/flows/devices/own_ring_entry_removal.h"

#include <QCoreApplication>

#include <memory>
#include <optional>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "cloud/keys/services/device_enrollment_service.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "cloud/keys/transports/enrollment_ring_transport.h"
#include "core/future_watch.h"
#include "documents/encryption/enrollment_device_id.h"
#include "documents/encryption/settled_value.h"

namespace pv {

QFuture<bool> revokeOwnRingEntry(StateContainer& container, const QString& userUid) {
  QObject* const app = QCoreApplication::instance();
  QFuture<QString> deviceId = settledValueOf(container, enrollmentDeviceIdProvider);
  return thenOn(app, settledValueOf(container, deviceEnrollmentServiceProvider),
                [app, deviceId, userUid](const std::shared_ptr<const DeviceEnrollmentService>& service) {
                  return thenOn(app, deviceId, [app, service, userUid](const QString& id) {
                    return thenOn(app, service->ring().fetchDevice(id, userUid),
                                  [app, service, id, userUid](const std::optional<DeviceEnrollmentRecord>& own) {
                                    if (!own || own->status == QLatin1String("revoked")) {
                                      return QtFuture::makeReadyFuture(false);
                                    }
                                    return thenOn(app, service->ring().revokeDevice(id, userUid),
                                                  [service] { return true; });
                                  });
                  });
                });
}

}  // namespace pv
