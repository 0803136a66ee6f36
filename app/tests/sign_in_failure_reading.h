// Reading the failures of the sign-in actions in tests: the failure of a
// future once it has ended, and the reason and code it carries.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "app/state/sign_in_failure.h"
#include "core/tests/test_application.h"

namespace pv::testsupport {

// The future's failure once it has ended; none for a value, "unfinished" when
// it does not end in time.
template <class T>
std::exception_ptr failureOfFinished(QFuture<T> future) {
  if (!spinUntil([&] { return future.isFinished(); })) return std::make_exception_ptr(std::runtime_error("unfinished"));
  try {
    future.waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The reason and code of a SignInActionException; none and the text otherwise,
// and none and "" for no failure.
inline std::pair<std::optional<SignInFailureReason>, QString> reasonOf(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const SignInActionException& error) {
    return {error.reason(), error.code()};
  } catch (const std::exception& error) {
    return {std::nullopt, QString::fromUtf8(error.what())};
  }
  return {std::nullopt, QString()};
}

}  // namespace pv::testsupport
