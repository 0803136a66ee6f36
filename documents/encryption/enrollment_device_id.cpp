#include "documents/encryption/enrollment_device_id.h"

#include "app/state/sync_identity_refresh.h"
#include "database/engine/state_error.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"

namespace pv {

EnrollmentDeviceIds::~EnrollmentDeviceIds() = default;

QFuture<QString> NoEnrollmentDeviceIds::deviceIdFor(const QString&) {
  return QtFuture::makeExceptionalFuture<QString>(
      std::make_exception_ptr(StateError("this device has no enrolment id: device trust is not available")));
}

const ComputedProvider<std::shared_ptr<EnrollmentDeviceIds>> enrollmentDeviceIdsProvider(
    QStringLiteral("enrollmentDeviceIdsProvider"),
    [](Ref&) -> std::shared_ptr<EnrollmentDeviceIds> { return std::make_shared<NoEnrollmentDeviceIds>(); });

const FutureProvider<QString> enrollmentDeviceIdProvider(
    QStringLiteral("enrollmentDeviceIdProvider"), [](Ref& ref) -> std::optional<QFuture<QString>> {
      (void)ref.watch(syncIdentityRefreshProvider);
      const std::optional<QString> uid = ref.watch(currentUserUidProvider);
      if (!uid.has_value()) {
        return QtFuture::makeExceptionalFuture<QString>(
            std::make_exception_ptr(StateError("enrollmentDeviceIdProvider read while signed out")));
      }
      return ref.watch(enrollmentDeviceIdsProvider)->deviceIdFor(*uid);
    });

}  // namespace pv
