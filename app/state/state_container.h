// The application's container of named state values. A value is made the
// first time something watches, reads or listens to it, and made again when
// a value it watched changes; its dependants hear of it only when the new
// value differs from the old (values without an equality of their own always
// differ). Changes spread in order of depth, so a value rebuilds once its
// inputs have settled. Values live as long as the container unless declared
// `whileWatched`: those are dropped as soon as nothing watches or listens to
// them. UI thread only.
//
// Providers name the values: constant descriptions of how a value is made.
// The values themselves live in the container.
//
// Deliveries to an owner (observe(), listen() with an owner) wait while the
// owner lies in a closed scope (setScopeOpen, delivery_gate.h).
#pragma once

#include <QString>

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/state/controller.h"
#include "app/state/delivery_gate.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QObject;

namespace pv {

namespace state_detail {

class Node {
 public:
  Node(StateContainer& container, QString name, Lifetime lifetime)
      : container_(container), name_(std::move(name)), lifetime_(lifetime) {}
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] StateContainer& container() const noexcept { return container_; }
  [[nodiscard]] bool building() const noexcept { return building_; }

  // Makes the value (again); true when it changed.
  virtual bool build(Ref& ref) = 0;
  // Ends what the value keeps running: subscriptions, awaited results.
  virtual void stop() {}
  [[nodiscard]] virtual bool hasListeners() const = 0;
  // Tells the listeners of a change kept during the node's own build.
  virtual void tellKept() {}

  // The value changed outside a build (a result arrived, a controller set
  // its state): dependants are rebuilt.
  void changedOutsideBuild();

 protected:
  // Around a telling of listeners: no value goes while any listener runs,
  // so a value a listener reads, or is told, outlives the listener's call.
  // What was let go of goes at the next collection after the telling (the
  // one that ends the change, read or subscription that caused it): the
  // caller of a telling may still be using the node.
  void beginTelling() noexcept;
  void endTelling() noexcept;

 private:
  friend class pv::StateContainer;
  friend class pv::Ref;

  StateContainer& container_;
  QString name_;
  Lifetime lifetime_;
  std::pair<const void*, QString> key_;
  bool dirty_ = false;
  bool building_ = false;
  int depth_ = 0;
  std::set<Node*> dependencies_;
  std::set<Node*> dependents_;
  // From the last build: run before the next one and when the value goes.
  std::vector<std::function<void()>> buildDisposers_;
};

template <class V>
class TypedNode : public Node {
 public:
  using Listener = std::function<void(const V* previous, const V& next)>;
  using Node::Node;

  [[nodiscard]] const V& value() const { return *value_; }

  // Keeps `next`; true, and the listeners told, when it differs. During the
  // node's own build they are told once it is done, so that a listener may
  // read the value it is told about.
  bool store(V next) {
    if constexpr (std::equality_comparable<V>) {
      if (value_.has_value() && *value_ == next) return false;
    }
    std::optional<V> previous = std::exchange(value_, std::move(next));
    if (building()) {
      if (!kept_) {
        kept_ = true;
        keptPrevious_ = std::move(previous);
      }
      return true;
    }
    tell(previous ? &*previous : nullptr);
    return true;
  }

  void tellKept() override {
    if (!std::exchange(kept_, false)) return;
    const std::optional<V> previous = std::exchange(keptPrevious_, std::nullopt);
    if constexpr (std::equality_comparable<V>) {
      if (previous.has_value() && *previous == *value_) return;
    }
    tell(previous ? &*previous : nullptr);
  }

  std::uint64_t addListener(Listener listener) {
    listeners_.emplace(++lastListener_, std::move(listener));
    return lastListener_;
  }
  void removeListener(std::uint64_t id) { listeners_.erase(id); }
  [[nodiscard]] bool hasListeners() const override { return !listeners_.empty(); }

  // Tells the one listener `id`, already registered, the value as it is.
  void tellOne(std::uint64_t id) {
    const auto found = listeners_.find(id);
    if (found == listeners_.end()) return;
    // A copy: the listener may end its own subscription.
    const Listener listener = found->second;
    beginTelling();
    try {
      listener(nullptr, *value_);
    } catch (...) {
      endTelling();
      throw;
    }
    endTelling();
  }

 private:
  void tell(const V* previous) {
    // A listener may add or remove listeners: tell the ones present now.
    // One that fails does not keep the others from hearing; the first
    // fault is passed on once all are told.
    const std::map<std::uint64_t, Listener> told = listeners_;
    std::exception_ptr fault;
    beginTelling();
    for (const auto& [id, listener] : told) {
      if (!listeners_.contains(id)) continue;
      try {
        listener(previous, *value_);
      } catch (...) {
        if (!fault) fault = std::current_exception();
      }
    }
    endTelling();
    if (fault) std::rethrow_exception(fault);
  }

  std::optional<V> value_;
  bool kept_ = false;
  std::optional<V> keptPrevious_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t lastListener_ = 0;
};

template <class V>
class ComputedNode final : public TypedNode<V> {
 public:
  ComputedNode(StateContainer& container, QString name, Lifetime lifetime, std::function<V(Ref&)> make)
      : TypedNode<V>(container, std::move(name), lifetime), make_(std::move(make)) {}
  bool build(Ref& ref) override { return this->store(make_(ref)); }

 private:
  std::function<V(Ref&)> make_;
};

template <class V>
class SettableNode final : public TypedNode<V> {
 public:
  SettableNode(StateContainer& container, QString name, V initial)
      : TypedNode<V>(container, std::move(name), Lifetime::container), initial_(std::move(initial)) {}
  bool build(Ref&) override { return this->store(initial_); }

 private:
  V initial_;
};

template <class C>
class ControllerNode;

// How a provider makes its node, chosen where the provider is made: a unit
// that only reads the value, through a provider made elsewhere, then does
// not compile the node's code.
template <class P>
using MakeNodeOf = std::unique_ptr<Node> (*)(const P& provider, StateContainer& container);

}  // namespace state_detail

// A value worked out from the values its function watches.
template <class T>
class ComputedProvider {
 public:
  using Value = T;
  ComputedProvider(QString name, std::function<T(Ref&)> make, Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] std::unique_ptr<state_detail::Node> makeNode(StateContainer& container) const {
    return makeNode_(*this, container);
  }

 private:
  static std::unique_ptr<state_detail::Node> node(const ComputedProvider& self, StateContainer& container) {
    return std::make_unique<state_detail::ComputedNode<T>>(container, self.name_, self.lifetime_, self.make_);
  }

  QString name_;
  std::function<T(Ref&)> make_;
  Lifetime lifetime_;
  state_detail::MakeNodeOf<ComputedProvider> makeNode_ = &node;
};

// A value that any holder of the container may replace.
template <class T>
class SettableProvider {
 public:
  using Value = T;
  SettableProvider(QString name, T initial) : name_(std::move(name)), initial_(std::move(initial)) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] std::unique_ptr<state_detail::Node> makeNode(StateContainer& container) const {
    return std::make_unique<state_detail::SettableNode<T>>(container, name_, initial_);
  }

 private:
  QString name_;
  T initial_;
};

namespace state_detail {

template <class C>
class ControllerNode final : public TypedNode<typename C::State> {
 public:
  ControllerNode(StateContainer& container, QString name, Lifetime lifetime, std::unique_ptr<C> controller)
      : TypedNode<typename C::State>(container, std::move(name), lifetime), controller_(std::move(controller)) {
    static_cast<Controller<typename C::State>&>(*controller_).node_ = this;
  }
  bool build(Ref& ref) override { return this->store(controller_->build(ref)); }
  void stop() override { static_cast<Controller<typename C::State>&>(*controller_).stopped(); }
  [[nodiscard]] C& controller() const noexcept { return *controller_; }

 private:
  std::unique_ptr<C> controller_;
};

}  // namespace state_detail

// A controller value; the factory makes the controller once per container.
// A controller may define stopped() to end what it runs when it goes.
template <class C>
class ControllerProvider {
 public:
  using Value = typename C::State;
  ControllerProvider(QString name, std::function<std::unique_ptr<C>()> make, Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] std::unique_ptr<state_detail::Node> makeNode(StateContainer& container) const {
    return makeNode_(*this, container);
  }

 private:
  static std::unique_ptr<state_detail::Node> node(const ControllerProvider& self, StateContainer& container) {
    return std::make_unique<state_detail::ControllerNode<C>>(container, self.name_, self.lifetime_, self.make_());
  }

  QString name_;
  std::function<std::unique_ptr<C>()> make_;
  Lifetime lifetime_;
  state_detail::MakeNodeOf<ControllerProvider> makeNode_ = &node;
};

// One value per argument, made on first use of that argument. `key` gives
// an argument's identity as text.
template <class Arg, class P>
class Family {
 public:
  using Value = typename P::Value;
  Family(QString name, std::function<QString(const Arg&)> key, std::function<P(const Arg&)> make)
      : name_(std::move(name)), key_(std::move(key)), make_(std::move(make)) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] QString keyOf(const Arg& arg) const { return key_(arg); }
  [[nodiscard]] P member(const Arg& arg) const { return make_(arg); }

 private:
  QString name_;
  std::function<QString(const Arg&)> key_;
  std::function<P(const Arg&)> make_;
};

// A provider made differently in one container (start-up's seeds, tests'
// doubles): the replacement keeps the original's name in the graph.
class Override {
 public:
  template <class P>
  static Override of(const P& original, P replacement) {
    auto kept = std::make_shared<P>(std::move(replacement));
    return Override(&original, [kept](StateContainer& container) { return kept->makeNode(container); });
  }

 private:
  friend class StateContainer;
  using MakeNode = std::function<std::unique_ptr<state_detail::Node>(StateContainer&)>;
  Override(const void* key, MakeNode make) : key_(key), make_(std::move(make)) {}
  const void* key_;
  MakeNode make_;
};

// What a value's build sees of the container. The references it gives stay
// valid during the build; copy what is kept.
class Ref {
 public:
  template <class P>
  const typename P::Value& watch(const P& provider);
  template <class Arg, class P>
  const typename P::Value& watch(const Family<Arg, P>& family, const Arg& arg);
  // Without a dependency: a change of the value read does not rebuild.
  template <class P>
  typename P::Value read(const P& provider);
  // Until the next build or the value's end.
  template <class P>
  void listen(const P& provider, std::function<void(const typename P::Value*, const typename P::Value&)> listener);
  void onDispose(std::function<void()> action) { node_.buildDisposers_.push_back(std::move(action)); }
  [[nodiscard]] StateContainer& container() const noexcept { return container_; }

 private:
  friend class StateContainer;
  Ref(StateContainer& container, state_detail::Node& node) : container_(container), node_(node) {}
  StateContainer& container_;
  state_detail::Node& node_;
};

class StateContainer {
 public:
  explicit StateContainer(std::vector<Override> overrides = {});
  ~StateContainer();
  StateContainer(const StateContainer&) = delete;
  StateContainer& operator=(const StateContainer&) = delete;

  // Replaces the overrides. A value made from now on takes its new one; a
  // value already made keeps its state.
  void updateOverrides(std::vector<Override> overrides);

  // Expires when the container is destroyed, for things that may outlive it
  // and must not reach it afterwards.
  [[nodiscard]] std::weak_ptr<const void> lifetime() const noexcept { return alive_; }

  template <class P>
  typename P::Value read(const P& provider) {
    typename P::Value value = typed(provider).value();
    collect();
    return value;
  }
  template <class Arg, class P>
  typename P::Value read(const Family<Arg, P>& family, const Arg& arg) {
    typename P::Value value = typed(family, arg).value();
    collect();
    return value;
  }

  // `listener` hears every change (and the value at once when `now`).
  template <class P>
  [[nodiscard]] StateSubscription listen(
      const P& provider, std::function<void(const typename P::Value*, const typename P::Value&)> listener,
      bool now = false) {
    return listenTo(typed(provider), std::move(listener), now);
  }
  template <class Arg, class P>
  [[nodiscard]] StateSubscription listen(
      const Family<Arg, P>& family, const Arg& arg,
      std::function<void(const typename P::Value*, const typename P::Value&)> listener, bool now = false) {
    return listenTo(typed(family, arg), std::move(listener), now);
  }
  // As listen(), for `owner`, which outlives the subscription: while it lies
  // in a closed scope, changes wait, and the listener hears the latest value
  // once the scope opens (`previous` null). The value told at once when
  // `now` does not wait.
  template <class P>
  [[nodiscard]] StateSubscription listen(
      const QObject* owner, const P& provider,
      std::function<void(const typename P::Value*, const typename P::Value&)> listener, bool now = false) {
    return listenFor(owner, typed(provider), std::move(listener), now);
  }
  template <class Arg, class P>
  [[nodiscard]] StateSubscription listen(
      const QObject* owner, const Family<Arg, P>& family, const Arg& arg,
      std::function<void(const typename P::Value*, const typename P::Value&)> listener, bool now = false) {
    return listenFor(owner, typed(family, arg), std::move(listener), now);
  }
  // As listen() for `owner`, told the value at once, for as long as `owner`
  // lives.
  template <class P>
  void observe(QObject* owner, const P& provider, std::function<void(const typename P::Value&)> listener) {
    keepWhile(owner, listen(
                         owner, provider,
                         [listener = std::move(listener)](const typename P::Value*, const typename P::Value& next) {
                           listener(next);
                         },
                         true));
  }

  // Makes `scope` a scope of the deliveries to the objects inside it (itself
  // and its descendants) and opens or closes it; it is forgotten when it is
  // destroyed. Opening tells each subscription that missed a change the
  // value as it is now, in the order the subscriptions were made.
  void setScopeOpen(QObject* scope, bool open);

  template <class T>
  void set(const SettableProvider<T>& provider, T value) {
    auto& node = static_cast<state_detail::TypedNode<T>&>(nodeFor(&provider, {}, provider));
    bool changed = false;
    try {
      changed = node.store(std::move(value));
    } catch (...) {
      node.changedOutsideBuild();
      throw;
    }
    if (changed) node.changedOutsideBuild();
  }

  template <class C>
  [[nodiscard]] C& controller(const ControllerProvider<C>& provider) {
    return static_cast<state_detail::ControllerNode<C>&>(nodeFor(&provider, {}, provider)).controller();
  }
  template <class Arg, class C>
  [[nodiscard]] C& controller(const Family<Arg, ControllerProvider<C>>& family, const Arg& arg) {
    return static_cast<state_detail::ControllerNode<C>&>(typed(family, arg)).controller();
  }

  // Whether the value exists now.
  template <class P>
  [[nodiscard]] bool holds(const P& provider) const {
    return nodes_.contains({&provider, QString()});
  }
  template <class Arg, class P>
  [[nodiscard]] bool holds(const Family<Arg, P>& family, const Arg& arg) const {
    return nodes_.contains({&family, family.keyOf(arg)});
  }

 private:
  friend class Ref;
  friend class state_detail::Node;
  using Key = std::pair<const void*, QString>;

  template <class P>
  state_detail::TypedNode<typename P::Value>& typed(const P& provider) {
    return static_cast<state_detail::TypedNode<typename P::Value>&>(nodeFor(&provider, {}, provider));
  }
  template <class Arg, class P>
  state_detail::TypedNode<typename P::Value>& typed(const Family<Arg, P>& family, const Arg& arg) {
    const QString key = family.keyOf(arg);
    if (const auto found = nodes_.find({&family, key}); found != nodes_.end()) {
      return static_cast<state_detail::TypedNode<typename P::Value>&>(fresh(*found->second));
    }
    return static_cast<state_detail::TypedNode<typename P::Value>&>(
        nodeFor(&family, key, family.member(arg)));
  }
  template <class P>
  state_detail::Node& nodeFor(const void* key, const QString& arg, const P& provider) {
    if (const auto found = nodes_.find({key, arg}); found != nodes_.end()) return fresh(*found->second);
    if (arg.isEmpty()) {
      if (const auto replaced = overrides_.find(key); replaced != overrides_.end()) {
        return adopt({key, arg}, replaced->second(*this));
      }
    }
    return adopt({key, arg}, provider.makeNode(*this));
  }

  // Registered before the value is told at once: the listener holds the
  // value while it runs, so a read of it inside cannot let it go.
  template <class V>
  StateSubscription listenTo(state_detail::TypedNode<V>& node,
                             std::function<void(const V*, const V&)> listener, bool now) {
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

  template <class V>
  StateSubscription listenFor(const QObject* owner, state_detail::TypedNode<V>& node,
                              std::function<void(const V*, const V&)> listener, bool now) {
    auto gated = std::make_shared<state_detail::GatedListener<state_detail::TypedNode<V>, V>>(gate_, owner, node,
                                                                                             std::move(listener));
    // The value told at once goes past the gate.
    auto first = std::make_shared<bool>(now);
    return listenTo<V>(
        node,
        [gated, first](const V* previous, const V& next) {
          if (std::exchange(*first, false)) return gated->tellNow(next);
          gated->deliver(previous, next);
        },
        now);
  }

  // Builds a new node and keeps it; a node whose first build fails is not kept.
  state_detail::Node& adopt(const Key& key, std::unique_ptr<state_detail::Node> node);
  // Rebuilds a node whose inputs changed before it is used.
  state_detail::Node& fresh(state_detail::Node& node);
  bool buildNode(state_detail::Node& node);
  void depend(state_detail::Node& dependent, state_detail::Node& dependency);
  void markChanged(state_detail::Node& node);
  void flush();
  void collect();
  void dispose(state_detail::Node& node);
  void tellOnceBuildsEnd(state_detail::Node& node);
  void keepWhile(QObject* owner, StateSubscription subscription);

  std::map<const void*, Override::MakeNode> overrides_;
  std::map<Key, std::unique_ptr<state_detail::Node>> nodes_;
  std::vector<state_detail::Node*> pending_;
  std::deque<state_detail::Node*> untold_;  // built, their listeners not yet told
  int building_ = 0;
  bool flushing_ = false;
  int releasing_ = 0;  // a scope is telling what waited
  int telling_ = 0;    // listeners are running
  DeliveryGate gate_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

template <class P>
const typename P::Value& Ref::watch(const P& provider) {
  auto& node = container_.typed(provider);
  container_.depend(node_, node);
  return node.value();
}

template <class Arg, class P>
const typename P::Value& Ref::watch(const Family<Arg, P>& family, const Arg& arg) {
  auto& node = container_.typed(family, arg);
  container_.depend(node_, node);
  return node.value();
}

template <class P>
typename P::Value Ref::read(const P& provider) {
  return container_.typed(provider).value();
}

template <class P>
void Ref::listen(const P& provider,
                 std::function<void(const typename P::Value*, const typename P::Value&)> listener) {
  auto& node = container_.typed(provider);
  const std::uint64_t id = node.addListener(std::move(listener));
  node_.buildDisposers_.push_back([&node, id] { node.removeListener(id); });
}

}  // namespace pv
