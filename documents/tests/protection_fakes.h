// Doubles of the signed-in user and of this device's enrolment id, bound
// into a state container by protectionOverrides().
#pragma once

#include <QFuture>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "database/engine/state_error.h"
#include "documents/encryption/enrollment_device_id.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"

namespace pv::testsupport {

// The signed-in user's uid; none while signed out.
inline const SettableProvider<std::optional<QString>> fakeSignedInUidProvider(QStringLiteral("fakeSignedInUid"),
                                                                              QStringLiteral("u1"));

// Gives `id` to every user; fails while it is none.
class FakeEnrollmentDeviceIds final : public EnrollmentDeviceIds {
 public:
  QFuture<QString> deviceIdFor(const QString& uid) override {
    askedFor.push_back(uid);
    if (!id.has_value()) {
      return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(StateError("no keychain")));
    }
    return QtFuture::makeReadyFuture(*id);
  }
  std::optional<QString> id = QStringLiteral("our-device");
  std::vector<QString> askedFor;
};

inline std::vector<Override> protectionOverrides(const std::shared_ptr<FakeEnrollmentDeviceIds>& ids) {
  return {
      Override::of(currentUserUidProvider, ComputedProvider<std::optional<QString>>(
                                               QStringLiteral("uid"),
                                               [](Ref& ref) { return ref.watch(fakeSignedInUidProvider); })),
      Override::of(enrollmentDeviceIdsProvider,
                   ComputedProvider<std::shared_ptr<EnrollmentDeviceIds>>(
                       QStringLiteral("deviceIds"), [ids](Ref&) -> std::shared_ptr<EnrollmentDeviceIds> { return ids; })),
  };
}

}  // namespace pv::testsupport
