// A map from text keys that keeps its entries in the order they were first
// added, so that every result built from it lists members in a fixed order.
// Keys compare exactly (code unit by code unit). Lookups are linear: the maps
// of one expense hold a handful of people.
#pragma once

#include <QString>
#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pv {

template <class V>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<QString, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  InsertionOrderedMap() = default;
  // A key given twice keeps its first place and its last value.
  InsertionOrderedMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) set(entry.first, entry.second);
  }

  [[nodiscard]] const V* find(const QString& key) const {
    for (const Entry& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }
  [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }

  // Replaces the value of a present key in its place, else appends the entry.
  void set(const QString& key, V value) {
    if (V* present = findMutable(key)) {
      *present = std::move(value);
    } else {
      entries_.emplace_back(key, std::move(value));
    }
  }
  // Adds to the value of a present key, else appends the entry.
  void add(const QString& key, const V& value) {
    if (V* present = findMutable(key)) {
      *present += value;
    } else {
      entries_.emplace_back(key, value);
    }
  }
  // The value of `key`, appended as a default value when absent.
  V& entry(const QString& key) {
    if (V* present = findMutable(key)) return *present;
    return entries_.emplace_back(key, V()).second;
  }
  void reserve(std::size_t size) { entries_.reserve(size); }

  [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
  [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
  [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }

  friend bool operator==(const InsertionOrderedMap& a, const InsertionOrderedMap& b) {
    return a.entries_ == b.entries_;
  }

 private:
  V* findMutable(const QString& key) {
    for (Entry& entry : entries_) {
      if (entry.first == key) return &entry.second;
    }
    return nullptr;
  }

  std::vector<Entry> entries_;
};

}  // namespace pv
