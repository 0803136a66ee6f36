#include "ui/shell/crash/error_boundary.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "app/state/telemetry.h"
#include "ui/shell/crash/crash_event.h"

namespace pv {
namespace {

// std::set_terminate takes a plain function, so its reporter has to sit
// where that function can find it: the process's one such place.
std::mutex& boundaryMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<CrashReporter>& boundaryReporter() {
  static std::shared_ptr<CrashReporter> reporter;
  return reporter;
}

[[noreturn]] void onTerminate() {
  reportUncaughtException(std::current_exception());
  std::abort();
}

}  // namespace

bool deliverGuarded(const std::function<bool()>& deliver, const std::shared_ptr<CrashReporter>& reporter) {
  try {
    return deliver();
  } catch (...) {
    if (reporter) {
      try {
        reporter->recordFrameworkError(std::current_exception(), currentStackTrace());
      } catch (...) {  // a reporter's failure must not take the event loop down
      }
    }
    return false;
  }
}

bool ErrorBoundaryApplication::notify(QObject* receiver, QEvent* event) {
  return deliverGuarded([&] { return QApplication::notify(receiver, event); }, errorBoundaryReporter());
}

void installErrorBoundary(std::shared_ptr<CrashReporter> reporter) {
  {
    const std::lock_guard<std::mutex> lock(boundaryMutex());
    boundaryReporter() = std::move(reporter);
  }
  std::set_terminate(&onTerminate);
}

std::shared_ptr<CrashReporter> errorBoundaryReporter() {
  const std::lock_guard<std::mutex> lock(boundaryMutex());
  return boundaryReporter();
}

void reportUncaughtException(const std::exception_ptr& error) {
  const std::shared_ptr<CrashReporter> reporter = errorBoundaryReporter();
  if (!reporter) return;
  try {
    reporter->recordError(error, currentStackTrace(), {.context = std::nullopt, .fatal = true});
  } catch (...) {
  }
}

}  // namespace pv
