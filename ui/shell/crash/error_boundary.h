// Where uncaught errors reach the crash reporter: an exception that escapes
// an event handler arrives through the application's notify() and is
// reported as a framework error, then treated as handled; one that escapes
// everything arrives through std::terminate and is reported as a fatal
// error before the process ends. Native crashes and hangs are not captured.
#pragma once

#include <QApplication>

#include <exception>
#include <functional>
#include <memory>

namespace pv {

class CrashReporter;

class ErrorBoundaryApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override;
};

// Delivers through `deliver`; an exception it throws goes to the reporter
// (when there is one) and gives false. What notify() does.
bool deliverGuarded(const std::function<bool()>& deliver, const std::shared_ptr<CrashReporter>& reporter);

// Routes both to `reporter` from now on; replaces an earlier reporter.
void installErrorBoundary(std::shared_ptr<CrashReporter> reporter);
// The reporter installErrorBoundary set, if any.
[[nodiscard]] std::shared_ptr<CrashReporter> errorBoundaryReporter();

// What the terminate handler reports: the exception in flight, as fatal.
void reportUncaughtException(const std::exception_ptr& error);

}  // namespace pv
