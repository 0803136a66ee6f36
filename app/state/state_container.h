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
//
// This header is the typed face of the graph: its templates only cast and
// wrap, and the graph itself (its nodes, dependencies and deliveries) is
// untyped and lives in state_graph.h and state_container.cpp.
#pragma once

#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/state/controller.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"

class QObject;

namespace pv {

namespace state_detail {

// What the graph does with a value of one type, which it holds untyped.
struct ValueType {
  // Null for a type without an equality of its own: its values always differ.
  bool (*equal)(const void* a, const void* b);
  // A new value moved from `from`.
  void* (*take)(void* from);
  // `to` takes `from`'s value, moved: a value keeps its place.
  void (*assign)(void* to, void* from);
  void (*destroy)(void* value);
};

template <class V>
const ValueType& valueType() {
  static constexpr ValueType type{
      [] {
        if constexpr (std::equality_comparable<V>) {
          return +[](const void* a, const void* b) { return *static_cast<const V*>(a) == *static_cast<const V*>(b); };
        } else {
          return static_cast<bool (*)(const void*, const void*)>(nullptr);
        }
      }(),
      [](void* from) -> void* { return new V(std::move(*static_cast<V*>(from))); },
      [](void* to, void* from) { *static_cast<V*>(to) = std::move(*static_cast<V*>(from)); },
      [](void* value) { delete static_cast<V*>(value); }};
  return type;
}

// What makes a value: a provider's function, a controller, an awaited
// future or stream. Owned by the value's node.
class Maker {
 public:
  Maker() = default;
  virtual ~Maker() = default;
  Maker(const Maker&) = delete;
  Maker& operator=(const Maker&) = delete;

  // The node is made; it outlives the maker.
  virtual void attach(Node& /*node*/) {}
  // Makes the value (again) into the node, through store(); true when it
  // changed.
  virtual bool build(Ref& ref, Node& node) = 0;
  // Ends what the value keeps running: subscriptions, awaited results.
  virtual void stop() {}
  // The controller of a controller value; null for the others.
  [[nodiscard]] virtual void* controller() noexcept { return nullptr; }
};

// A node to make: its name, lifetime, value type and maker.
struct NodeSpec {
  QString name;
  Lifetime lifetime = Lifetime::container;
  const ValueType* type = nullptr;
  std::unique_ptr<Maker> maker;
};

template <class V>
NodeSpec specOf(QString name, Lifetime lifetime, std::unique_ptr<Maker> maker) {
  return NodeSpec{std::move(name), lifetime, &valueType<V>(), std::move(maker)};
}

template <class V>
bool storeValue(Node& node, V value) {
  return store(node, &value);
}

// A listener of an untyped value.
using Listener = std::function<void(const void* previous, const void* next)>;

template <class V>
Listener untyped(std::function<void(const V*, const V&)> listener) {
  return [listener = std::move(listener)](const void* previous, const void* next) {
    listener(static_cast<const V*>(previous), *static_cast<const V*>(next));
  };
}

// Makes a provider's node on demand, without copying the provider.
struct SpecSource {
  const void* context;
  NodeSpec (*make)(const void* context);
};

template <class V>
class ComputedMaker final : public Maker {
 public:
  explicit ComputedMaker(std::function<V(Ref&)> make) : make_(std::move(make)) {}
  bool build(Ref& ref, Node& node) override { return storeValue<V>(node, make_(ref)); }

 private:
  std::function<V(Ref&)> make_;
};

template <class V>
class SettableMaker final : public Maker {
 public:
  explicit SettableMaker(V initial) : initial_(std::move(initial)) {}
  bool build(Ref&, Node& node) override { return storeValue<V>(node, initial_); }

 private:
  V initial_;
};

template <class C>
class ControllerMaker final : public Maker {
 public:
  using State = typename C::State;
  explicit ControllerMaker(std::unique_ptr<C> controller) : controller_(std::move(controller)) {}
  void attach(Node& node) override { base().node_ = &node; }
  bool build(Ref& ref, Node& node) override { return storeValue<State>(node, controller_->build(ref)); }
  void stop() override { base().stopped(); }
  [[nodiscard]] void* controller() noexcept override { return controller_.get(); }

 private:
  Controller<State>& base() { return *controller_; }
  std::unique_ptr<C> controller_;
};

// How a provider makes its node, chosen where the provider is made: a unit
// that only reads the value, through a provider made elsewhere, then does
// not compile the maker's code.
template <class P>
using MakeSpecOf = NodeSpec (*)(const P& provider);

}  // namespace state_detail

// A value worked out from the values its function watches.
template <class T>
class ComputedProvider {
 public:
  using Value = T;
  ComputedProvider(QString name, std::function<T(Ref&)> make, Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] state_detail::NodeSpec spec() const { return spec_(*this); }

 private:
  static state_detail::NodeSpec made(const ComputedProvider& self) {
    return state_detail::specOf<T>(self.name_, self.lifetime_,
                                   std::make_unique<state_detail::ComputedMaker<T>>(self.make_));
  }

  QString name_;
  std::function<T(Ref&)> make_;
  Lifetime lifetime_;
  state_detail::MakeSpecOf<ComputedProvider> spec_ = &made;
};

// A value that any holder of the container may replace.
template <class T>
class SettableProvider {
 public:
  using Value = T;
  SettableProvider(QString name, T initial) : name_(std::move(name)), initial_(std::move(initial)) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] state_detail::NodeSpec spec() const { return spec_(*this); }

 private:
  static state_detail::NodeSpec made(const SettableProvider& self) {
    return state_detail::specOf<T>(self.name_, Lifetime::container,
                                   std::make_unique<state_detail::SettableMaker<T>>(self.initial_));
  }

  QString name_;
  T initial_;
  state_detail::MakeSpecOf<SettableProvider> spec_ = &made;
};

// A controller value; the factory makes the controller once per container.
// A controller may define stopped() to end what it runs when it goes.
template <class C>
class ControllerProvider {
 public:
  using Value = typename C::State;
  ControllerProvider(QString name, std::function<std::unique_ptr<C>()> make, Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] state_detail::NodeSpec spec() const { return spec_(*this); }

 private:
  static state_detail::NodeSpec made(const ControllerProvider& self) {
    return state_detail::specOf<Value>(self.name_, self.lifetime_,
                                       std::make_unique<state_detail::ControllerMaker<C>>(self.make_()));
  }

  QString name_;
  std::function<std::unique_ptr<C>()> make_;
  Lifetime lifetime_;
  state_detail::MakeSpecOf<ControllerProvider> spec_ = &made;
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
    return Override(&original, [kept] { return kept->spec(); });
  }

 private:
  friend class StateContainer;
  friend class state_detail::Graph;
  using MakeSpec = std::function<state_detail::NodeSpec()>;
  Override(const void* key, MakeSpec make) : key_(key), make_(std::move(make)) {}
  const void* key_;
  MakeSpec make_;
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
  void onDispose(std::function<void()> action);
  [[nodiscard]] StateContainer& container() const noexcept { return container_; }

 private:
  friend class StateContainer;
  friend class state_detail::Graph;
  Ref(StateContainer& container, state_detail::Node& node) : container_(container), node_(node) {}
  // The input's value, the building node now depending on it.
  const void* watchNode(state_detail::Node& input);
  void listenNode(state_detail::Node& input, state_detail::Listener listener);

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
  [[nodiscard]] std::weak_ptr<const void> lifetime() const noexcept;

  template <class P>
  typename P::Value read(const P& provider) {
    return readOf<typename P::Value>(nodeFor(provider));
  }
  template <class Arg, class P>
  typename P::Value read(const Family<Arg, P>& family, const Arg& arg) {
    return readOf<typename P::Value>(nodeFor(family, arg));
  }

  // `listener` hears every change (and the value at once when `now`).
  template <class P>
  [[nodiscard]] StateSubscription listen(
      const P& provider, std::function<void(const typename P::Value*, const typename P::Value&)> listener,
      bool now = false) {
    return listenTo(nodeFor(provider), state_detail::untyped(std::move(listener)), now);
  }
  template <class Arg, class P>
  [[nodiscard]] StateSubscription listen(
      const Family<Arg, P>& family, const Arg& arg,
      std::function<void(const typename P::Value*, const typename P::Value&)> listener, bool now = false) {
    return listenTo(nodeFor(family, arg), state_detail::untyped(std::move(listener)), now);
  }
  // As listen(), for `owner`, which outlives the subscription: while it lies
  // in a closed scope, changes wait, and the listener hears the latest value
  // once the scope opens (`previous` null). The value told at once when
  // `now` does not wait.
  template <class P>
  [[nodiscard]] StateSubscription listen(
      const QObject* owner, const P& provider,
      std::function<void(const typename P::Value*, const typename P::Value&)> listener, bool now = false) {
    return listenFor(owner, nodeFor(provider), state_detail::untyped(std::move(listener)), now);
  }
  template <class Arg, class P>
  [[nodiscard]] StateSubscription listen(
      const QObject* owner, const Family<Arg, P>& family, const Arg& arg,
      std::function<void(const typename P::Value*, const typename P::Value&)> listener, bool now = false) {
    return listenFor(owner, nodeFor(family, arg), state_detail::untyped(std::move(listener)), now);
  }
  // As listen() for `owner`, told the value at once, for as long as `owner`
  // lives.
  template <class P>
  void observe(QObject* owner, const P& provider, std::function<void(const typename P::Value&)> listener) {
    using V = typename P::Value;
    keepWhile(owner, listenFor(
                         owner, nodeFor(provider),
                         [listener = std::move(listener)](const void*, const void* next) {
                           listener(*static_cast<const V*>(next));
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
    state_detail::replace(nodeFor(provider), &value);
  }

  template <class C>
  [[nodiscard]] C& controller(const ControllerProvider<C>& provider) {
    return *static_cast<C*>(controllerOf(nodeFor(provider)));
  }
  template <class Arg, class C>
  [[nodiscard]] C& controller(const Family<Arg, ControllerProvider<C>>& family, const Arg& arg) {
    return *static_cast<C*>(controllerOf(nodeFor(family, arg)));
  }

  // Whether the value exists now.
  template <class P>
  [[nodiscard]] bool holds(const P& provider) const {
    return holdsKey(&provider, QString());
  }
  template <class Arg, class P>
  [[nodiscard]] bool holds(const Family<Arg, P>& family, const Arg& arg) const {
    return holdsKey(&family, family.keyOf(arg));
  }

 private:
  friend class Ref;
  friend class state_detail::Graph;

  template <class P>
  state_detail::Node& nodeFor(const P& provider) {
    return node(&provider, QString(),
                {&provider, [](const void* context) { return static_cast<const P*>(context)->spec(); }});
  }
  template <class Arg, class P>
  state_detail::Node& nodeFor(const Family<Arg, P>& family, const Arg& arg) {
    struct Member {
      const Family<Arg, P>* family;
      const Arg* arg;
    };
    const Member member{&family, &arg};
    return node(&family, family.keyOf(arg), {&member, [](const void* context) {
                  const auto* m = static_cast<const Member*>(context);
                  return m->family->member(*m->arg).spec();
                }});
  }
  template <class V>
  V readOf(state_detail::Node& node) {
    V value = *static_cast<const V*>(state_detail::valueOf(node));
    collect();
    return value;
  }

  // The node of (key, arg), made from `source` (or an override) when absent
  // and rebuilt first when its inputs changed.
  state_detail::Node& node(const void* key, const QString& arg, state_detail::SpecSource source);
  [[nodiscard]] bool holdsKey(const void* key, const QString& arg) const;
  static void* controllerOf(state_detail::Node& node);
  StateSubscription listenTo(state_detail::Node& node, state_detail::Listener listener, bool now);
  StateSubscription listenFor(const QObject* owner, state_detail::Node& node, state_detail::Listener listener,
                              bool now);
  void keepWhile(QObject* owner, StateSubscription subscription);
  void collect();

  std::unique_ptr<state_detail::Graph> graph_;
};

template <class P>
const typename P::Value& Ref::watch(const P& provider) {
  return *static_cast<const typename P::Value*>(watchNode(container_.nodeFor(provider)));
}

template <class Arg, class P>
const typename P::Value& Ref::watch(const Family<Arg, P>& family, const Arg& arg) {
  return *static_cast<const typename P::Value*>(watchNode(container_.nodeFor(family, arg)));
}

template <class P>
typename P::Value Ref::read(const P& provider) {
  return *static_cast<const typename P::Value*>(state_detail::valueOf(container_.nodeFor(provider)));
}

template <class P>
void Ref::listen(const P& provider,
                 std::function<void(const typename P::Value*, const typename P::Value&)> listener) {
  listenNode(container_.nodeFor(provider), state_detail::untyped(std::move(listener)));
}

}  // namespace pv
