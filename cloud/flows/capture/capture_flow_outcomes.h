// What every capture flow may end in besides its own outcomes, and the
// steps they share: a failure reported under the flow's context, the end of
// a flow whose screen went away, and the words of a partition diagnosis.
// UI thread only; futures finish on the application's thread.
#pragma once

#include <QFuture>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "app/state/state_fwd.h"
#include "core/future_watch.h"
#include "cloud/keys/services/capture_partition_services.h"

namespace pv {

class CrashReporter;

// Whether the screen that started a flow is still shown; each step after a
// wait goes on only while it says yes.
using CaptureScreenShown = std::function<bool()>;

// The screen went away after a wait: nothing more was done.
struct CaptureFlowLeft {};
// An error thrown by a step, already sent to the crash reporter under the
// flow's context.
struct CaptureFlowFailed {
  std::exception_ptr error;
};

// The words of `diagnosis` for the owner, with the signed-in e-mail and the
// ring transport read (not watched) from `container`.
[[nodiscard]] QFuture<QString> captureDiagnosisWords(StateContainer& container,
                                                     const CapturePartitionDiagnosis& diagnosis,
                                                     const QString& ownerUid);

namespace capture_flow_detail {

[[nodiscard]] QObject* application();
[[nodiscard]] std::shared_ptr<CrashReporter> reporterOf(StateContainer& container);
void report(const std::shared_ptr<CrashReporter>& reporter, const std::exception_ptr& error, const QString& context);

// `run()`'s future, a throw from it as a failed future.
template <class T, class Run>
[[nodiscard]] QFuture<T> attempt(Run run) {
  try {
    return run();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
}

// `outcome`, a failure reported under `context` and given as `failed(error)`;
// a screen gone after the last wait is told as left.
template <class Outcome, class Failed>
[[nodiscard]] QFuture<Outcome> closed(StateContainer& container, QFuture<Outcome> outcome, CaptureScreenShown shown,
                                      const QString& context, Failed failed) {
  const std::shared_ptr<CrashReporter> reporter = reporterOf(container);
  return continueOn(application(), std::move(outcome),
                    [=, failed = std::move(failed)](const QFuture<Outcome>& done) -> Outcome {
                      if (std::exception_ptr error = failureOf(done)) {
                        report(reporter, error, context);
                        return failed(error);
                      }
                      if (!holdsValue(done) || !shown()) return CaptureFlowLeft{};
                      return done.result();
                    });
}
template <class Outcome>
[[nodiscard]] QFuture<Outcome> closed(StateContainer& container, QFuture<Outcome> outcome, CaptureScreenShown shown,
                                      const QString& context) {
  return closed(container, std::move(outcome), std::move(shown), context,
                [](const std::exception_ptr& error) { return Outcome(CaptureFlowFailed{error}); });
}

}  // namespace capture_flow_detail

}  // namespace pv
