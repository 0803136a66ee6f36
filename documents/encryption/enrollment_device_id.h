// This device's enrolment id for the signed-in user, as the protection
// offer asks for it. The device trust that keeps the id in the keychain is
// reached only through EnrollmentDeviceIds; until it is built the id cannot
// be obtained, and nothing that needs it is due. UI thread only; a
// deviceIdFor future may finish on any thread.
#pragma once

#include <QFuture>
#include <QString>

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

template <class T>
class FutureProvider;

class EnrollmentDeviceIds {
 public:
  virtual ~EnrollmentDeviceIds();
  // The id of this device under `uid`; fails when it cannot be obtained.
  [[nodiscard]] virtual QFuture<QString> deviceIdFor(const QString& uid) = 0;
};

// Device trust is not built: every read fails with a StateError.
class NoEnrollmentDeviceIds final : public EnrollmentDeviceIds {
 public:
  [[nodiscard]] QFuture<QString> deviceIdFor(const QString& uid) override;
};

// By default NoEnrollmentDeviceIds; start-up and tests bind another.
extern const ComputedProvider<std::shared_ptr<EnrollmentDeviceIds>> enrollmentDeviceIdsProvider;
// The id for the signed-in user, read again when the user changes. Fails
// with StateError "enrollmentDeviceIdProvider read while signed out" when
// nobody is signed in.
extern const FutureProvider<QString> enrollmentDeviceIdProvider;

}  // namespace pv
