#include "app/state/state_container.h"

#include <QObject>

#include <algorithm>
#include <exception>
#include <string>

#include "app/state/state_graph.h"
#include "database/engine/state_error.h"

namespace pv {
namespace state_detail {

namespace {

// A listener that waits while its owner lies in a closed scope. Released,
// it hears the value its node holds then, with no previous value: it did
// not see the one before. `owner` outlives the listener.
class GatedListener final : public HeldDelivery {
 public:
  GatedListener(DeliveryGate& gate, const QObject* owner, const Node& node, Listener listener)
      : gate_(gate), owner_(owner), node_(node), order_(gate.nextOrder()), listener_(std::move(listener)) {}

  void deliver(const void* previous, const void* next) {
    if (gate_.hold(owner_, order_, *this)) {
      waiting_ = true;
      return;
    }
    const bool missed = std::exchange(waiting_, false);
    listener_(missed ? nullptr : previous, next);
  }
  // Past the gate: the value a new subscription is told at once.
  void tellNow(const void* next) { listener_(nullptr, next); }
  void release() override {
    if (waiting_) deliver(nullptr, node_.value());
  }

 private:
  DeliveryGate& gate_;
  const QObject* owner_;
  const Node& node_;
  std::uint64_t order_;
  Listener listener_;
  bool waiting_ = false;
};

// Holds a subscription for as long as its parent object lives.
class SubscriptionHolder final : public QObject {
 public:
  SubscriptionHolder(QObject* owner, StateSubscription subscription)
      : QObject(owner), subscription_(std::move(subscription)) {}

 private:
  StateSubscription subscription_;
};

}  // namespace

Node::~Node() = default;

bool Node::store(void* next) {
  if (value_ && same(value_.get(), next)) return false;
  Held previous;
  if (value_) {
    previous = Held(type_, type_.take(value_.get()));
    type_.assign(value_.get(), next);
  } else {
    value_ = Held(type_, type_.take(next));
  }
  if (building()) {
    if (!kept_) {
      kept_ = true;
      keptPrevious_ = std::move(previous);
    }
    return true;
  }
  tell(previous.get());
  return true;
}

void Node::tellKept() {
  if (!std::exchange(kept_, false)) return;
  const Held previous = std::exchange(keptPrevious_, Held());
  if (previous && same(previous.get(), value_.get())) return;
  tell(previous.get());
}

void Node::changedOutsideBuild() {
  graph_.markChanged(*this);
  graph_.flush();
  graph_.collect();
}

std::uint64_t Node::addListener(Listener listener) {
  listeners_.emplace(++lastListener_, std::move(listener));
  return lastListener_;
}

void Node::tellOne(std::uint64_t id) {
  const auto found = listeners_.find(id);
  if (found == listeners_.end()) return;
  // A copy: the listener may end its own subscription.
  const Listener listener = found->second;
  graph_.beginTelling();
  try {
    listener(nullptr, value_.get());
  } catch (...) {
    graph_.endTelling();
    throw;
  }
  graph_.endTelling();
}

void Node::tell(const void* previous) {
  // A listener may add or remove listeners: tell the ones present now.
  // One that fails does not keep the others from hearing; the first fault
  // is passed on once all are told.
  const std::map<std::uint64_t, Listener> told = listeners_;
  std::exception_ptr fault;
  graph_.beginTelling();
  for (const auto& [id, listener] : told) {
    if (!listeners_.contains(id)) continue;
    try {
      listener(previous, value_.get());
    } catch (...) {
      if (!fault) fault = std::current_exception();
    }
  }
  graph_.endTelling();
  if (fault) std::rethrow_exception(fault);
}

bool store(Node& node, void* value) { return node.store(value); }

void changedOutsideBuild(Node& node) { node.changedOutsideBuild(); }

void replace(Node& node, void* value) {
  bool changed = false;
  try {
    changed = node.store(value);
  } catch (...) {
    node.changedOutsideBuild();
    throw;
  }
  if (changed) node.changedOutsideBuild();
}

const void* valueOf(const Node& node) { return node.value(); }

StateContainer& containerOf(const Node& node) { return node.graph().container(); }

Graph::~Graph() {
  // Dependants first: what a value's end runs may still read its inputs.
  std::vector<Node*> all;
  for (const auto& [key, node] : nodes_) all.push_back(node.get());
  std::stable_sort(all.begin(), all.end(), [](const Node* a, const Node* b) { return a->depth_ > b->depth_; });
  for (Node* node : all) {
    node->maker().stop();
    for (auto& action : std::exchange(node->buildDisposers_, {})) action();
  }
  alive_.reset();
  nodes_.clear();
}

void Graph::setOverrides(std::vector<Override> overrides) {
  overrides_.clear();
  for (Override& each : overrides) overrides_.insert_or_assign(each.key_, std::move(each.make_));
}

Node& Graph::node(const void* key, const QString& arg, SpecSource source) {
  if (const auto found = nodes_.find({key, arg}); found != nodes_.end()) return fresh(*found->second);
  if (arg.isEmpty()) {
    if (const auto replaced = overrides_.find(key); replaced != overrides_.end()) {
      return adopt({key, arg}, replaced->second());
    }
  }
  return adopt({key, arg}, source.make(source.context));
}

Node& Graph::adopt(const Key& key, NodeSpec spec) {
  auto made = std::make_unique<Node>(*this, std::move(spec));
  Node& node = *made;
  node.key_ = key;
  nodes_.emplace(key, std::move(made));
  node.maker().attach(node);
  try {
    buildNode(node);
  } catch (...) {
    dispose(node);
    throw;
  }
  flush();
  return node;
}

Node& Graph::fresh(Node& node) {
  if (node.building_) throw StateError("the value " + node.name().toStdString() + " depends on itself");
  if (node.dirty_) {
    node.dirty_ = false;
    if (buildNode(node)) markChanged(node);
    flush();
  }
  return node;
}

bool Graph::buildNode(Node& node) {
  if (node.building_) throw StateError("the value " + node.name().toStdString() + " depends on itself");
  for (Node* input : std::exchange(node.dependencies_, {})) input->dependents_.erase(&node);
  for (auto& action : std::exchange(node.buildDisposers_, {})) action();
  // Changes made during a build spread once the outermost build is done.
  node.building_ = true;
  ++building_;
  Ref ref(container_, node);
  bool changed = false;
  try {
    changed = node.maker().build(ref, node);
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
  for (const Node* input : node.dependencies_) depth = std::max(depth, input->depth_ + 1);
  node.depth_ = depth;
  return changed;
}

// A value built inside another's build (an input read on the way) tells its
// listeners only once the outermost build is done: a listener that reads the
// outer value would otherwise find it half-built.
void Graph::tellOnceBuildsEnd(Node& node) {
  untold_.push_back(&node);
  if (building_ > 0) return;
  while (!untold_.empty()) {
    Node* next = untold_.front();
    untold_.pop_front();
    next->tellKept();
  }
}

void Graph::depend(Node& dependent, Node& dependency) {
  dependent.dependencies_.insert(&dependency);
  dependency.dependents_.insert(&dependent);
}

void Graph::markChanged(Node& node) {
  for (Node* dependent : node.dependents_) {
    if (!dependent->dirty_) {
      dependent->dirty_ = true;
      pending_.push_back(dependent);
    }
  }
}

void Graph::flush() {
  if (flushing_ || building_ > 0) return;
  flushing_ = true;
  std::exception_ptr failure;
  while (!pending_.empty()) {
    // The shallowest first: its inputs have all settled.
    const auto next = std::min_element(pending_.begin(), pending_.end(),
                                       [](const Node* a, const Node* b) { return a->depth_ < b->depth_; });
    Node* node = *next;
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

void Graph::collect() {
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

void Graph::dispose(Node& node) {
  node.maker().stop();
  for (auto& action : std::exchange(node.buildDisposers_, {})) action();
  for (Node* input : node.dependencies_) input->dependents_.erase(&node);
  for (Node* dependent : node.dependents_) dependent->dependencies_.erase(&node);
  std::erase(pending_, &node);
  std::erase(untold_, &node);
  nodes_.erase(node.key_);
}

// Registered before the value is told at once: the listener holds the value
// while it runs, so a read of it inside cannot let it go.
StateSubscription Graph::listenTo(Node& node, Listener listener, bool now) {
  const std::uint64_t id = node.addListener(std::move(listener));
  StateSubscription subscription(alive_, [this, &node, id] {
    node.removeListener(id);
    collect();
  });
  if (now) {
    node.tellOne(id);
    collect();
  }
  return subscription;
}

StateSubscription Graph::listenFor(const QObject* owner, Node& node, Listener listener, bool now) {
  auto gated = std::make_shared<GatedListener>(gate_, owner, node, std::move(listener));
  // The value told at once goes past the gate.
  auto first = std::make_shared<bool>(now);
  return listenTo(
      node,
      [gated, first](const void* previous, const void* next) {
        if (std::exchange(*first, false)) return gated->tellNow(next);
        gated->deliver(previous, next);
      },
      now);
}

void Graph::setScopeOpen(QObject* scope, bool open) {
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

}  // namespace state_detail

void Ref::onDispose(std::function<void()> action) { container_.graph_->addDisposer(node_, std::move(action)); }

const void* Ref::watchNode(state_detail::Node& input) {
  container_.graph_->depend(node_, input);
  return input.value();
}

void Ref::listenNode(state_detail::Node& input, state_detail::Listener listener) {
  const std::uint64_t id = input.addListener(std::move(listener));
  container_.graph_->addDisposer(node_, [&input, id] { input.removeListener(id); });
}

StateContainer::StateContainer(std::vector<Override> overrides)
    : graph_(std::make_unique<state_detail::Graph>(*this)) {
  graph_->setOverrides(std::move(overrides));
}

StateContainer::~StateContainer() = default;

void StateContainer::updateOverrides(std::vector<Override> overrides) { graph_->setOverrides(std::move(overrides)); }

std::weak_ptr<const void> StateContainer::lifetime() const noexcept { return graph_->lifetime(); }

state_detail::Node& StateContainer::node(const void* key, const QString& arg, state_detail::SpecSource source) {
  return graph_->node(key, arg, source);
}

bool StateContainer::holdsKey(const void* key, const QString& arg) const { return graph_->holds({key, arg}); }

void* StateContainer::controllerOf(state_detail::Node& node) { return node.maker().controller(); }

StateSubscription StateContainer::listenTo(state_detail::Node& node, state_detail::Listener listener, bool now) {
  return graph_->listenTo(node, std::move(listener), now);
}

StateSubscription StateContainer::listenFor(const QObject* owner, state_detail::Node& node,
                                            state_detail::Listener listener, bool now) {
  return graph_->listenFor(owner, node, std::move(listener), now);
}

void StateContainer::setScopeOpen(QObject* scope, bool open) { graph_->setScopeOpen(scope, open); }

void StateContainer::keepWhile(QObject* owner, StateSubscription subscription) {
  new state_detail::SubscriptionHolder(owner, std::move(subscription));
}

void StateContainer::collect() { graph_->collect(); }

}  // namespace pv
