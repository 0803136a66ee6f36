// What the devices' flows share with the screens and values that start
// them: awaiting a member of a family of the state graph, building a value
// over the enrolment service, and the observer of the secret key buffers the
// flows hand to a service or receive from one. UI thread only.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/state/future_value.h"
#include "app/state/state_container.h"
#include "cloud/keys/services/device_enrollment_state.h"
#include "documents/encryption/settled_value.h"

namespace pv {

class SecretBytes;

// For a value's build: `use` with the enrolment service once it is there;
// its failure, or a throw from `use`, as a failed future; none while it
// loads.
template <class T, class Use>
[[nodiscard]] std::optional<QFuture<T>> overEnrollment(Ref& ref, Use use) {
  const auto& enrollment = ref.watch(deviceEnrollmentServiceProvider);
  if (const AsyncError* failed = enrollment.errorOrNull()) return QtFuture::makeExceptionalFuture<T>(failed->error);
  const auto* service = enrollment.dataOrNull();
  if (service == nullptr) return std::nullopt;
  try {
    return use(*service);
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

// Told each secret key buffer a devices flow hands to a service or receives
// from one; tests hold it to see it zeroed once it is spent.
using SecretKeyObserver = std::function<void(const std::shared_ptr<SecretBytes>&)>;
extern const SettableProvider<SecretKeyObserver> devicesSecretKeyObserverProvider;

}  // namespace pv
