// A signal that fires at most once. Listeners added before it fires run
// when it fires, on the firing thread; listeners added after run at once.
// Safe to use from several threads.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace pv {

class OneShotSignal {
 public:
  // Firing a fired signal does nothing.
  void fire();
  [[nodiscard]] bool fired() const;
  void onFired(std::function<void()> listener);

 private:
  mutable std::mutex mutex_;
  bool fired_ = false;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace pv
