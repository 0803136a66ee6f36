// Where two lists of keyed rows differ: the rows between their common head
// and tail. A model that replaces only that stretch keeps the other rows,
// so a view over it keeps its scroll position and current row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pv {

struct ChangedStretch {
  int first = 0;   // the first row that differs
  int oldEnd = 0;  // past the last differing row of the old list
  int newEnd = 0;  // past the last differing row of the new list
};

// `same(a, b)`: whether the rows stand for the same thing.
template <class Row, class Same>
[[nodiscard]] ChangedStretch changedStretch(const std::vector<Row>& before, const std::vector<Row>& after, Same same) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t head = 0;
  while (head < shorter && same(before[head], after[head])) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && same(before[before.size() - 1 - tail], after[after.size() - 1 - tail])) ++tail;
  return {static_cast<int>(head), static_cast<int>(before.size() - tail), static_cast<int>(after.size() - tail)};
}

}  // namespace pv
