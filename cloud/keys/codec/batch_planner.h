// Cuts the queue of pending local changes into push batches, and draws the
// delay before the next push. Pure apart from the clock's random draw; the
// sync engine runs it on the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

#include "database/tables/pending_changes_table.h"

namespace pv {

class Clock;

class BatchPlanner {
 public:
  static constexpr std::size_t kBatchSize = 200;
  static constexpr std::chrono::milliseconds kShortestPushDelay{3000};
  static constexpr std::chrono::milliseconds kLongestPushDelay{20000};

  // The last change of each uid, at the place its uid first appeared, in
  // consecutive batches of kBatchSize; no batch for an empty queue.
  [[nodiscard]] static std::vector<std::vector<PendingChange>> planBatches(const std::vector<PendingChange>& changes);

  // 3 s plus a whole number of milliseconds drawn uniformly from 0 to 17000.
  [[nodiscard]] static std::chrono::milliseconds nextPushDelay(Clock& clock);
};

}  // namespace pv
