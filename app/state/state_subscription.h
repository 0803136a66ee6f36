// A listen() of the state container, ended when dropped; safe to drop after
// the container.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace pv {

class StateSubscription {
 public:
  StateSubscription() = default;
  StateSubscription(std::weak_ptr<void> alive, std::function<void()> cancel)
      : alive_(std::move(alive)), cancel_(std::move(cancel)) {}
  StateSubscription(StateSubscription&& other) noexcept = default;
  StateSubscription& operator=(StateSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      alive_ = std::move(other.alive_);
      cancel_ = std::move(other.cancel_);
    }
    return *this;
  }
  ~StateSubscription() { cancel(); }
  void cancel() {
    if (cancel_ && !alive_.expired()) cancel_();
    cancel_ = nullptr;
  }

 private:
  std::weak_ptr<void> alive_;
  std::function<void()> cancel_;
};

}  // namespace pv
