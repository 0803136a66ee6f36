#include "ui/lists/row_diff.h"

#include <algorithm>

namespace pv {

std::vector<int> longestRisingRun(const std::vector<int>& targets) {
  // Patience sorting: tails[k] is the index ending the best run of length k + 1.
  std::vector<int> tails;
  std::vector<int> previous(targets.size(), -1);
  for (int i = 0; i < static_cast<int>(targets.size()); ++i) {
    const int value = targets[static_cast<std::size_t>(i)];
    if (value < 0) continue;
    const auto at = std::lower_bound(tails.begin(), tails.end(), value,
                                     [&](int index, int v) { return targets[static_cast<std::size_t>(index)] < v; });
    if (at != tails.begin()) previous[static_cast<std::size_t>(i)] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<int> run;
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[static_cast<std::size_t>(i)]) run.push_back(i);
  std::reverse(run.begin(), run.end());
  return run;
}

}  // namespace pv
