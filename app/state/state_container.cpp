#include "app/state/state_container.h"

#include <QObject>

#include <exception>
#include <string>

#include "database/engine/state_error.h"

namespace pv {
namespace state_detail {

Node::~Node() = default;

void Node::changedOutsideBuild() {
  container_.markChanged(*this);
  container_.flush();
  container_.collect();
}

void Node::beginTelling() noexcept { ++container_.telling_; }

void Node::endTelling() noexcept { --container_.telling_; }

}  // namespace state_detail

namespace {

// Holds a subscription for as long as its parent object lives.
class SubscriptionHolder final : public QObject {
 public:
  SubscriptionHolder(QObject* owner, StateSubscription subscription)
      : QObject(owner), subscription_(std::move(subscription)) {}

 private:
  StateSubscription subscription_;
};

}  // namespace

StateContainer::StateContainer(std::vector<Override> overrides) {
  for (Override& each : overrides) overrides_.insert_or_assign(each.key_, std::move(each.make_));
}

void StateContainer::updateOverrides(std::vector<Override> overrides) {
  overrides_.clear();
  for (Override& each : overrides) overrides_.insert_or_assign(each.key_, std::move(each.make_));
}

StateContainer::~StateContainer() {
  // Dependants first: what a value's end runs may still read its inputs.
  std::vector<state_detail::Node*> all;
  for (const auto& [key, node] : nodes_) all.push_back(node.get());
  std::stable_sort(all.begin(), all.end(),
                   [](const state_detail::Node* a, const state_detail::Node* b) { return a->depth_ > b->depth_; });
  for (state_detail::Node* node : all) {
    node->stop();
    for (auto& action : std::exchange(node->buildDisposers_, {})) action();
  }
  alive_.reset();
  nodes_.clear();
}

state_detail::Node& StateContainer::adopt(const Key& key, std::unique_ptr<state_detail::Node> made) {
  state_detail::Node& node = *made;
  node.key_ = key;
  nodes_.emplace(key, std::move(made));
  try {
    buildNode(node);
  } catch (...) {
    dispose(node);
    throw;
  }
  flush();
  return node;
}

state_detail::Node& StateContainer::fresh(state_detail::Node& node) {
  if (node.building_) throw StateError("the value " + node.name().toStdString() + " depends on itself");
  if (node.dirty_) {
    node.dirty_ = false;
    if (buildNode(node)) markChanged(node);
    flush();
  }
  return node;
}

bool StateContainer::buildNode(state_detail::Node& node) {
  if (node.building_) throw StateError("the value " + node.name().toStdString() + " depends on itself");
  for (state_detail::Node* input : std::exchange(node.dependencies_, {})) input->dependents_.erase(&node);
  for (auto& action : std::exchange(node.buildDisposers_, {})) action();
  // Changes made during a build spread once the outermost build is done.
  node.building_ = true;
  ++building_;
  Ref ref(*this, node);
  bool changed = false;
  try {
    changed = node.build(ref);
  } catch (...) {
    node.building_ = false;
    --building_;
    tellOnceBuildsEnd(node);
    throw;
  }
  node.building_ = false;
  --building_;
  tellOnceBuildsEnd(node);
  int depth = 0;
  for (const state_detail::Node* input : node.dependencies_) depth = std::max(depth, input->depth_ + 1);
  node.depth_ = depth;
  return changed;
}

// A value built inside another's build (an input read on the way) tells its
// listeners only once the outermost build is done: a listener that reads the
// outer value would otherwise find it half-built.
void StateContainer::tellOnceBuildsEnd(state_detail::Node& node) {
  untold_.push_back(&node);
  if (building_ > 0) return;
  while (!untold_.empty()) {
    state_detail::Node* next = untold_.front();
    untold_.pop_front();
    next->tellKept();
  }
}

void StateContainer::depend(state_detail::Node& dependent, state_detail::Node& dependency) {
  dependent.dependencies_.insert(&dependency);
  dependency.dependents_.insert(&dependent);
}

void StateContainer::markChanged(state_detail::Node& node) {
  for (state_detail::Node* dependent : node.dependents_) {
    if (!dependent->dirty_) {
      dependent->dirty_ = true;
      pending_.push_back(dependent);
    }
  }
}

void StateContainer::flush() {
  if (flushing_ || building_ > 0) return;
  flushing_ = true;
  std::exception_ptr failure;
  while (!pending_.empty()) {
    // The shallowest first: its inputs have all settled.
    const auto next = std::min_element(
        pending_.begin(), pending_.end(),
        [](const state_detail::Node* a, const state_detail::Node* b) { return a->depth_ < b->depth_; });
    state_detail::Node* node = *next;
    pending_.erase(next);
    if (!node->dirty_) continue;
    node->dirty_ = false;
    try {
      if (buildNode(*node)) markChanged(*node);
    } catch (...) {
      // The node keeps its last value; the others still settle.
      if (!failure) failure = std::current_exception();
    }
  }
  flushing_ = false;
  if (failure) std::rethrow_exception(failure);
}

void StateContainer::collect() {
  if (flushing_ || building_ > 0 || releasing_ > 0 || telling_ > 0) return;
  bool dropped = true;
  while (dropped) {
    dropped = false;
    for (const auto& [key, node] : nodes_) {
      if (node->lifetime_ == Lifetime::whileWatched && node->dependents_.empty() && !node->hasListeners() &&
          !node->building_) {
        dispose(*node);
        dropped = true;
        break;
      }
    }
  }
}

void StateContainer::dispose(state_detail::Node& node) {
  node.stop();
  for (auto& action : std::exchange(node.buildDisposers_, {})) action();
  for (state_detail::Node* input : node.dependencies_) input->dependents_.erase(&node);
  for (state_detail::Node* dependent : node.dependents_) dependent->dependencies_.erase(&node);
  std::erase(pending_, &node);
  std::erase(untold_, &node);
  nodes_.erase(node.key_);
}

void StateContainer::setScopeOpen(QObject* scope, bool open) {
  // A value that a told listener lets go of goes once all are told: the
  // others may still be reading it.
  ++releasing_;
  try {
    gate_.setOpen(scope, open);
  } catch (...) {
    --releasing_;
    throw;
  }
  --releasing_;
  collect();
}

void StateContainer::keepWhile(QObject* owner, StateSubscription subscription) {
  new SubscriptionHolder(owner, std::move(subscription));
}

}  // namespace pv
