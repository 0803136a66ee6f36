#include "database/engine/one_shot_signal.h"

namespace pv {

void OneShotSignal::fire() {
  std::vector<std::function<void()>> listeners;
  {
    const std::lock_guard lock(mutex_);
    if (fired_) return;
    fired_ = true;
    listeners.swap(listeners_);
  }
  // Outside the lock: a listener may add listeners or fire other signals.
  for (const auto& listener : listeners) listener();
}

bool OneShotSignal::fired() const {
  const std::lock_guard lock(mutex_);
  return fired_;
}

void OneShotSignal::onFired(std::function<void()> listener) {
  {
    const std::lock_guard lock(mutex_);
    if (!fired_) {
      listeners_.push_back(std::move(listener));
      return;
    }
  }
  listener();
}

}  // namespace pv
