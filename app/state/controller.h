// The base of a controller value (ControllerProvider): its state, made by
// build() and replaced by its operations. The container's templates
// (state_container.h) are needed where a controller is defined, not where
// it is only declared.
#pragma once

#include <utility>

#include "app/state/state_fwd.h"

namespace pv {

namespace state_detail {
template <class V>
class TypedNode;
template <class C>
class ControllerNode;
}  // namespace state_detail

// A controller object: build() gives the initial state and runs again when a
// value it watched changes; its operations replace the state.
template <class S>
class Controller {
 public:
  using State = S;
  Controller() = default;
  virtual ~Controller() = default;
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  [[nodiscard]] const S& state() const { return node_->value(); }
  [[nodiscard]] virtual S build(Ref& ref) = 0;

 protected:
  // The value goes (its container ends, or nothing watches it any more).
  virtual void stopped() {}
  // A listener's fault is passed on once the dependants have followed.
  void setState(S next) {
    bool changed = false;
    try {
      changed = node_->store(std::move(next));
    } catch (...) {
      node_->changedOutsideBuild();
      throw;
    }
    if (changed) node_->changedOutsideBuild();
  }
  [[nodiscard]] StateContainer& container() const { return node_->container(); }

 private:
  template <class C>
  friend class state_detail::ControllerNode;
  state_detail::TypedNode<S>* node_ = nullptr;
};

}  // namespace pv
