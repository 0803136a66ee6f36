#include "app/state/app_lifecycle.h"

#include <utility>

namespace pv {

void AppLifecycle::report(AppLifecycleState state) {
  state_ = state;
  const std::map<std::uint64_t, Observer> told = observers_;
  for (const auto& [id, observer] : told) {
    if (observers_.contains(id)) observer(state);
  }
}

std::uint64_t AppLifecycle::addObserver(Observer observer) {
  observers_.emplace(++last_, std::move(observer));
  return last_;
}

void AppLifecycle::removeObserver(std::uint64_t id) { observers_.erase(id); }

}  // namespace pv
