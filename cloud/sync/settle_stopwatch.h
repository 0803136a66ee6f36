// How long the pull's overlap window has stood still: a stopwatch started
// when the cursor it watches last moved. The real one reads the service's
// clock, so tests drive it with a fake one.
#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace pv {

class Clock;

class SettleStopwatch {
 public:
  virtual ~SettleStopwatch() = default;
  [[nodiscard]] virtual std::chrono::milliseconds elapsed() const = 0;
};

// A new, already started stopwatch.
using SettleStopwatchFactory = std::function<std::unique_ptr<SettleStopwatch>()>;

// Started at construction; a clock set back reads as no time passed.
class RealSettleStopwatch final : public SettleStopwatch {
 public:
  explicit RealSettleStopwatch(std::shared_ptr<const Clock> clock);
  [[nodiscard]] std::chrono::milliseconds elapsed() const override;

 private:
  std::shared_ptr<const Clock> clock_;
  qint64 startMillis_ = 0;
};

}  // namespace pv
