// A virtual clock for tests: time stands still until advance() moves it, and
// timers fire inside advance() in the order they fall due. Single-threaded:
// use it from one thread only.
#pragma once

#include <QDateTime>
#include <QTimeZone>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.h"

namespace pv {

class FakeClock final : public Clock {
 public:
  // Starts at `start` (UTC); the default is 2024-01-01T00:00:00Z.
  explicit FakeClock(const QDateTime& start = {});
  ~FakeClock() override;
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;

  [[nodiscard]] QDateTime now() const override;
  [[nodiscard]] std::unique_ptr<Timer> startTimer(std::chrono::milliseconds delay,
                                                  std::function<void()> onFire) override;
  // The queued values first, then the fixed value (0 unless set).
  [[nodiscard]] double nextUniform() override;

  // Moves time forward by `by` (>= 0), firing every timer that falls due on
  // the way, including timers those callbacks start. While a callback runs,
  // now() is its due time; afterwards now() is the old time plus `by`.
  void advance(std::chrono::milliseconds by);
  // Fires the earliest pending timer (and any due at the same moment);
  // false when none is pending.
  bool advanceToNextTimer();

  // Milliseconds since the clock's start.
  [[nodiscard]] std::int64_t elapsedMs() const noexcept { return nowMs_ - startMs_; }
  [[nodiscard]] int pendingTimers() const;
  // Time left until the earliest pending timer, if any.
  [[nodiscard]] std::optional<std::chrono::milliseconds> nextDue() const;

  void setUniform(double value) { uniform_ = value; }
  void queueUniform(std::vector<double> values);

 private:
  struct Entry;
  class Handle;
  void fireDueUpTo(std::int64_t limitMs);

  std::int64_t startMs_;
  std::int64_t nowMs_;
  QTimeZone utc_ = QTimeZone::utc();  // made once: each QTimeZone::utc() builds its own
  std::uint64_t nextSequence_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
  double uniform_ = 0.0;
  std::deque<double> queued_;
};

}  // namespace pv
