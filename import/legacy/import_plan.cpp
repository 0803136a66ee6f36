#include "import/legacy/import_plan.h"

#include <algorithm>

namespace pv {

void CountMap::add(const QString& key, qint64 n) {
  for (Entry& entry : entries_) {
    if (entry.first == key) {
      entry.second += n;
      return;
    }
  }
  entries_.emplace_back(key, n);
}

void CountMap::set(const QString& key, qint64 n) {
  for (Entry& entry : entries_) {
    if (entry.first == key) {
      entry.second = n;
      return;
    }
  }
  entries_.emplace_back(key, n);
}

void CountMap::remove(const QString& key) {
  std::erase_if(entries_, [&](const Entry& entry) { return entry.first == key; });
}

qint64 CountMap::value(const QString& key) const {
  for (const Entry& entry : entries_) {
    if (entry.first == key) return entry.second;
  }
  return 0;
}

bool CountMap::contains(const QString& key) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.first == key; });
}

qint64 ImportReport::totalStashed() const {
  qint64 total = 0;
  for (const auto& [key, n] : stashed_) total += n;
  return total;
}

}  // namespace pv
