#include "split/records/split_store.h"

namespace pv {

SplitStore::~SplitStore() = default;

QString SplitStore::nameOf(const QString& memberId) const {
  if (memberId == QStringView(kSplitMe)) return QStringLiteral("You");
  for (const SplitPerson& person : people()) {
    if (person.uid == memberId) return person.name;
  }
  return memberId;
}

std::uint64_t SplitStore::addListener(Listener listener) {
  listeners_.emplace(++lastListener_, std::move(listener));
  return lastListener_;
}

void SplitStore::removeListener(std::uint64_t id) { listeners_.erase(id); }

void SplitStore::notifyListeners() {
  // A listener may add or remove listeners: tell those present now.
  const std::map<std::uint64_t, Listener> told = listeners_;
  for (const auto& [id, listener] : told) {
    if (listeners_.contains(id)) listener();
  }
}

}  // namespace pv
