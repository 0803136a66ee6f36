// Decides when to run a synchronisation: listens to a stream of change
// markers and runs the given operation a short while after the marker
// changes; debounced, capped, cooled down, never two runs at once and never
// while listening. Failures of the listener or the run are retried with
// back-off. Knows nothing of documents or the network.
//
// UI thread only: markers and timers must arrive on the thread that owns
// the trigger, which runs an event loop; a run's future may finish on any
// thread, since it is watched from there.
#pragma once

#include <QFuture>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

#include "core/resilience.h"

namespace pv {

class Clock;

// The timing of live synchronisation; the defaults are the values in use.
struct LiveSyncTiming {
  std::chrono::milliseconds debounce{3'000};  // quiet time after the last marker
  std::chrono::milliseconds maxWait{30'000};  // longest postponement of a burst
  std::chrono::milliseconds coolDown{10'000};  // least time between run starts
  // Back-off of failed runs and listeners; its attempt count plays no part.
  RetryPolicy retry{4, std::chrono::milliseconds(5'000), std::chrono::milliseconds(300'000), 0.5};
};

enum class LiveSyncPhase { listen, run };
// "LiveSyncPhase." followed by the name.
[[nodiscard]] QString toString(LiveSyncPhase phase);

struct LiveSyncFailure {
  LiveSyncPhase phase = LiveSyncPhase::run;
  int attempt = 1;         // consecutive failures in that phase, from 1
  bool willRetry = false;  // the trigger will try again by itself
};

// One subscription to a marker stream. After cancel() returns, no handler
// is called again.
class MarkerSubscription {
 public:
  virtual ~MarkerSubscription() = default;
  virtual void cancel() = 0;
};

struct MarkerHandlers {
  std::function<void(const QString& marker)> onMarker;
  std::function<void(std::exception_ptr error)> onError;
  std::function<void()> onDone;  // the stream ended
};

class LiveSyncTrigger {
 public:
  // Builds the stream afresh and subscribes; it may throw at once (a listen
  // failure) and may call handlers before it returns.
  using Listen = std::function<std::unique_ptr<MarkerSubscription>(MarkerHandlers handlers)>;
  // One synchronisation; a throw counts as a failed run.
  using Run = std::function<QFuture<void>()>;
  // True for run errors that must not be retried.
  using IsUnretryable = std::function<bool(std::exception_ptr error)>;
  // Must not throw; if it does, the handling that called it ends there and
  // the error is logged, since no caller is left to receive it.
  using OnFailure = std::function<void(std::exception_ptr error, const LiveSyncFailure& failure)>;

  // Every timer comes from `clock`, which must outlive the trigger.
  // `isUnretryable` and `onFailure` may be empty.
  LiveSyncTrigger(Listen listen, Run run, IsUnretryable isUnretryable, OnFailure onFailure,
                  Clock& clock, LiveSyncTiming timing = {});
  ~LiveSyncTrigger();
  LiveSyncTrigger(const LiveSyncTrigger&) = delete;
  LiveSyncTrigger& operator=(const LiveSyncTrigger&) = delete;

  // Begins listening with the counters reset; nothing when already started.
  void start();
  // Stops listening and cancels every timer; a run in progress finishes but
  // nothing follows it, not even its failure report.
  void stop();

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace pv
