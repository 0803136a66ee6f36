#include "cloud/sync/settle_stopwatch.h"

#include <QDateTime>
#include <algorithm>

#include "core/clock.h"

namespace pv {

RealSettleStopwatch::RealSettleStopwatch(std::shared_ptr<const Clock> clock)
    : clock_(std::move(clock)), startMillis_(clock_->now().toMSecsSinceEpoch()) {}

std::chrono::milliseconds RealSettleStopwatch::elapsed() const {
  return std::chrono::milliseconds(std::max<qint64>(0, clock_->now().toMSecsSinceEpoch() - startMillis_));
}

}  // namespace pv
