// The injectable source of time: the current moment, single-shot timers and
// a plain random source for jitter. Debounces, retries, revalidation and
// schedules take a Clock so that tests can drive them on a FakeClock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QDateTime;
class QObject;

namespace pv {

// A pending single-shot timer. Destroying the handle cancels it; a handle
// may outlive the clock that made it (it then does nothing).
class Timer {
 public:
  virtual ~Timer() = default;
  // Idempotent; after it returns the callback will not start.
  virtual void cancel() = 0;
  // True until the callback has started or the timer was cancelled.
  [[nodiscard]] virtual bool isActive() const = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // The current moment, in UTC.
  [[nodiscard]] virtual QDateTime now() const = 0;
  // Calls `onFire` once after `delay` (a negative delay counts as zero),
  // unless the returned handle is cancelled or destroyed first.
  [[nodiscard]] virtual std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                                          std::function<void()> onFire) = 0;
  // Uniform in [0, 1). Not for keys or identifiers: it is not secure.
  [[nodiscard]] virtual double nextUniform() = 0;
};

// The real clock: wall time, QTimer-based timers and a seeded generator.
// startTimer, cancel and nextUniform may be called from any thread; every
// callback runs on the thread that created the clock, which must run an
// event loop (the UI thread).
class SystemClock final : public Clock {
 public:
  SystemClock();
  ~SystemClock() override;
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  [[nodiscard]] QDateTime now() const override;
  [[nodiscard]] std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> onFire) override;
  [[nodiscard]] double nextUniform() override;

 private:
  struct Random;
  // Parent of every QTimer; lives on the clock's thread.
  std::unique_ptr<QObject> anchor_;
  std::unique_ptr<Random> random_;
};

}  // namespace pv
