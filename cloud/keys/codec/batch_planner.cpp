#include "cloud/keys/codec/batch_planner.h"

#include <QHash>

#include <algorithm>
#include <cmath>

#include "core/clock.h"

namespace pv {

std::vector<std::vector<PendingChange>> BatchPlanner::planBatches(const std::vector<PendingChange>& changes) {
  std::vector<PendingChange> kept;
  kept.reserve(changes.size());
  QHash<QString, std::size_t> placeOf;
  placeOf.reserve(static_cast<qsizetype>(changes.size()));
  for (const PendingChange& change : changes) {
    const auto place = placeOf.constFind(change.recordUid);
    if (place == placeOf.constEnd()) {
      placeOf.insert(change.recordUid, kept.size());
      kept.push_back(change);
    } else {
      kept[*place] = change;
    }
  }
  std::vector<std::vector<PendingChange>> batches;
  for (std::size_t start = 0; start < kept.size(); start += kBatchSize) {
    const std::size_t end = std::min(kept.size(), start + kBatchSize);
    batches.emplace_back(std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(start)),
                         std::make_move_iterator(kept.begin() + static_cast<std::ptrdiff_t>(end)));
  }
  return batches;
}

std::chrono::milliseconds BatchPlanner::nextPushDelay(Clock& clock) {
  const auto spread = (kLongestPushDelay - kShortestPushDelay).count();
  // Uniform over the spread + 1 whole values; the draw is below 1, and the
  // bound guards a draw that rounds up.
  const auto extra = static_cast<std::int64_t>(std::floor(clock.nextUniform() * static_cast<double>(spread + 1)));
  return kShortestPushDelay + std::chrono::milliseconds(std::clamp<std::int64_t>(extra, 0, spread));
}

}  // namespace pv
