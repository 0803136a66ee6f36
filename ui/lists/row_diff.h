// The edits that turn a list of rows, known by their keys, into another one
// without touching the rows that stay in order, so that a view showing the
// list keeps its scroll position, its current row and what it expanded.
// Pure.
#pragma once

#include <QHash>

#include <vector>

namespace pv {

struct RowRun {
  int first = 0;
  int count = 0;
  friend bool operator==(const RowRun&, const RowRun&) = default;
};

struct RowDiff {
  // Runs of `before` that go, applied from the last one to the first.
  std::vector<RowRun> removals;
  // Runs of `after` that come, applied from the first one to the last: each
  // lands at its own position of `after`.
  std::vector<RowRun> insertions;
  // The rows that stay: (position in `after`, position in `before`).
  std::vector<std::pair<int, int>> kept;
};

// Of the positions in `targets` (-1: none), the longest strictly rising
// run kept in order; gives the indexes into `targets`.
[[nodiscard]] std::vector<int> longestRisingRun(const std::vector<int>& targets);

// A row whose key moved against its neighbours is removed and inserted again;
// a repeated key counts once, its later rows as new.
template <class Key>
[[nodiscard]] RowDiff rowDiff(const std::vector<Key>& before, const std::vector<Key>& after) {
  QHash<Key, int> first;  // the first row of each key in `after`
  first.reserve(static_cast<qsizetype>(after.size()));
  for (int i = static_cast<int>(after.size()) - 1; i >= 0; --i) first.insert(after[static_cast<std::size_t>(i)], i);
  std::vector<int> targets(before.size(), -1);
  QHash<Key, bool> taken;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto at = first.constFind(before[i]);
    if (at == first.constEnd() || taken.contains(before[i])) continue;
    taken.insert(before[i], true);
    targets[i] = *at;
  }
  RowDiff diff;
  std::vector<bool> stays(before.size(), false);
  std::vector<bool> arrives(after.size(), true);
  for (int i : longestRisingRun(targets)) {
    stays[static_cast<std::size_t>(i)] = true;
    arrives[static_cast<std::size_t>(targets[static_cast<std::size_t>(i)])] = false;
    diff.kept.emplace_back(targets[static_cast<std::size_t>(i)], i);
  }
  const auto runsOf = [](const std::vector<bool>& marked, bool wanted) {
    std::vector<RowRun> runs;
    for (int i = 0; i < static_cast<int>(marked.size()); ++i) {
      if (marked[static_cast<std::size_t>(i)] != wanted) continue;
      if (!runs.empty() && runs.back().first + runs.back().count == i) {
        ++runs.back().count;
      } else {
        runs.push_back({i, 1});
      }
    }
    return runs;
  };
  diff.removals = runsOf(stays, false);
  diff.insertions = runsOf(arrives, true);
  return diff;
}

}  // namespace pv
