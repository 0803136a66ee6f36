// Where the row of an id lies in one snapshot table: nothing to build when
// the ids run on one by one in row order, as a table read by id without gaps
// gives them; a direct table over the id range when they are dense; else
// (id, position) pairs sorted by id. Where ids repeat, the last row of
// the id is the one found.
#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pv::internal {

class IdIndex {
 public:
  IdIndex() = default;
  // Rows whose ids the caller saw run on one by one from `first`.
  [[nodiscard]] static IdIndex consecutive(qint64 first, std::size_t count) {
    IdIndex index;
    index.first_ = first;
    index.consecutive_ = count;
    return index;
  }

  template <class Row>
  explicit IdIndex(const std::vector<Row>& rows) {
    if (rows.empty()) return;
    qint64 low = rows.front().id;
    qint64 high = low;
    bool ascending = true;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const qint64 id = rows[i].id;
      ascending = ascending && rows[i - 1].id < id;
      low = std::min(low, id);
      high = std::max(high, id);
    }
    first_ = low;
    const auto span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    if (ascending && span + 1 == rows.size()) {
      // Every id from the first on, in order: the position is the offset.
      consecutive_ = rows.size();
      return;
    }
    if (span < 2 * static_cast<std::uint64_t>(rows.size()) + 64) {
      slots_.assign(static_cast<std::size_t>(span) + 1, 0);
      for (std::size_t i = 0; i < rows.size(); ++i) slots_[offset(rows[i].id)] = static_cast<std::uint32_t>(i) + 1;
      return;
    }
    sorted_.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) sorted_.emplace_back(rows[i].id, static_cast<std::uint32_t>(i));
    const auto byId = [](const Entry& a, const Entry& b) { return a.first < b.first; };
    if (!ascending) std::stable_sort(sorted_.begin(), sorted_.end(), byId);
  }

  [[nodiscard]] bool contains(qint64 id) const { return find(id) >= 0; }

  // The row's position, or -1 when no row has the id.
  [[nodiscard]] std::ptrdiff_t find(qint64 id) const {
    if (consecutive_ > 0) {
      if (id < first_) return -1;
      const std::uint64_t at = offset(id);
      return at < consecutive_ ? static_cast<std::ptrdiff_t>(at) : -1;
    }
    if (!slots_.empty()) {
      if (id < first_) return -1;
      const std::uint64_t at = offset(id);
      return at < slots_.size() ? static_cast<std::ptrdiff_t>(slots_[at]) - 1 : -1;
    }
    const auto after = std::upper_bound(sorted_.begin(), sorted_.end(), id,
                                        [](qint64 wanted, const Entry& entry) { return wanted < entry.first; });
    if (after == sorted_.begin() || std::prev(after)->first != id) return -1;
    return static_cast<std::ptrdiff_t>(std::prev(after)->second);
  }

  template <class Row>
  [[nodiscard]] const Row* row(const std::vector<Row>& rows, qint64 id) const {
    const std::ptrdiff_t at = find(id);
    return at < 0 ? nullptr : &rows[static_cast<std::size_t>(at)];
  }

 private:
  using Entry = std::pair<qint64, std::uint32_t>;

  [[nodiscard]] std::uint64_t offset(qint64 id) const {
    return static_cast<std::uint64_t>(id) - static_cast<std::uint64_t>(first_);
  }

  qint64 first_ = 0;
  std::uint64_t consecutive_ = 0;     // the row count when the ids run first_, first_ + 1, ...
  std::vector<std::uint32_t> slots_;  // position + 1 by id - first_; 0 for none
  std::vector<Entry> sorted_;
};

}  // namespace pv::internal
