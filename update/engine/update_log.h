// The update log: one line per event on standard error, "pennyvane-update: "
// and the message, then the error's class name in brackets. An error's text
// is never written: it may carry paths or addresses.
#pragma once

#include <QString>

#include <cstdio>
#include <exception>
#include <functional>

namespace pv {

using UpdateLogSink = std::function<void(const QString& line)>;

// "pennyvane-update: " + message, then " (" + the error's demangled class
// name + ")" when an error is given.
[[nodiscard]] QString updateLogLine(const QString& message, const std::exception_ptr& error = nullptr);

// Writes each line with a line end to `stream`; a failing write is ignored.
[[nodiscard]] UpdateLogSink updateLogSinkFor(std::FILE* stream);

void updateLog(const QString& message, const std::exception_ptr& error = nullptr);

// Sends the update log to `sink` while this lives (tests); the one before
// comes back after.
class ScopedUpdateLogSink {
 public:
  explicit ScopedUpdateLogSink(UpdateLogSink sink);
  ~ScopedUpdateLogSink();
  ScopedUpdateLogSink(const ScopedUpdateLogSink&) = delete;
  ScopedUpdateLogSink& operator=(const ScopedUpdateLogSink&) = delete;

 private:
  UpdateLogSink previous_;
};

}  // namespace pv
