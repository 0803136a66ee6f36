// The base of a controller value (ControllerProvider): its state, made by
// build() and replaced by its operations.
#pragma once

#include <utility>

#include "app/state/state_fwd.h"

namespace pv {

namespace state_detail {

class Node;
class Graph;
template <class C>
class ControllerMaker;

// The graph's untyped calls on a node (state_container.cpp).
// Keeps the value moved from `value`, of the node's type: true, and the listeners told, when it differs from the
// value before. During the node's own build they are told once it is done,
// so that a listener may read the value it is told about.
bool store(Node& node, void* value);
// The value changed outside a build (a result arrived, a controller set its
// state): dependants are rebuilt.
void changedOutsideBuild(Node& node);
// store() and then changedOutsideBuild(); a listener's fault is passed on
// once the dependants have followed.
void replace(Node& node, void* value);
[[nodiscard]] const void* valueOf(const Node& node);
[[nodiscard]] StateContainer& containerOf(const Node& node);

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

  [[nodiscard]] const S& state() const { return *static_cast<const S*>(state_detail::valueOf(*node_)); }
  [[nodiscard]] virtual S build(Ref& ref) = 0;

 protected:
  // The value goes (its container ends, or nothing watches it any more).
  virtual void stopped() {}
  // A listener's fault is passed on once the dependants have followed.
  void setState(S next) { state_detail::replace(*node_, &next); }
  [[nodiscard]] StateContainer& container() const { return state_detail::containerOf(*node_); }

 private:
  template <class C>
  friend class state_detail::ControllerMaker;
  state_detail::Node* node_ = nullptr;
};

}  // namespace pv
