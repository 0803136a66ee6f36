// A set that remembers the order its members came in: iteration gives them
// first added first. Lookups go through a sorted index, so a large set
// stays fast to test. Two sets are equal only with the same members in the
// same order, since the order is what a reader may show. A plain value; not
// thread-safe for writes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <set>
#include <vector>

namespace pv {

template <class T>
class InsertionOrderedSet {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;

  InsertionOrderedSet() = default;
  // Repeated members keep their first place.
  InsertionOrderedSet(std::initializer_list<T> members) {
    for (const T& member : members) insert(member);
  }
  template <class It>
  InsertionOrderedSet(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

  // True when `member` was new; it then comes last.
  bool insert(const T& member) {
    if (!index_.insert(member).second) return false;
    order_.push_back(member);
    return true;
  }
  // True when `member` was there; the others keep their order.
  bool erase(const T& member) {
    if (index_.erase(member) == 0) return false;
    order_.erase(std::find(order_.begin(), order_.end(), member));
    return true;
  }
  void clear() {
    index_.clear();
    order_.clear();
  }

  [[nodiscard]] bool contains(const T& member) const { return index_.contains(member); }
  [[nodiscard]] bool empty() const noexcept { return order_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return order_.size(); }
  [[nodiscard]] const_iterator begin() const noexcept { return order_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return order_.end(); }
  [[nodiscard]] const std::vector<T>& inOrder() const noexcept { return order_; }

  friend bool operator==(const InsertionOrderedSet& a, const InsertionOrderedSet& b) { return a.order_ == b.order_; }

 private:
  std::vector<T> order_;
  std::set<T> index_;
};

}  // namespace pv
