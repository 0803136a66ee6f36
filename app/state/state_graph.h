// The state container's graph, untyped: its nodes, their dependencies and
// the deliveries to their listeners. Included only by the container's own
// units; everything else reaches it through state_container.h.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/state/delivery_gate.h"
#include "app/state/state_container.h"

namespace pv::state_detail {

// A value of a node's type, owned.
class Held {
 public:
  Held() = default;
  Held(const ValueType& type, void* value) : type_(&type), value_(value) {}
  Held(Held&& other) noexcept
      : type_(std::exchange(other.type_, nullptr)), value_(std::exchange(other.value_, nullptr)) {}
  Held& operator=(Held&& other) noexcept {
    if (this != &other) {
      reset();
      type_ = std::exchange(other.type_, nullptr);
      value_ = std::exchange(other.value_, nullptr);
    }
    return *this;
  }
  ~Held() { reset(); }
  [[nodiscard]] void* get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != nullptr; }
  void reset() noexcept {
    if (value_ != nullptr) type_->destroy(std::exchange(value_, nullptr));
  }

 private:
  const ValueType* type_ = nullptr;
  void* value_ = nullptr;
};

class Node {
 public:
  Node(Graph& graph, NodeSpec spec)
      : graph_(graph),
        name_(std::move(spec.name)),
        lifetime_(spec.lifetime),
        type_(*spec.type),
        maker_(std::move(spec.maker)) {}
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  [[nodiscard]] Graph& graph() const noexcept { return graph_; }
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] const void* value() const noexcept { return value_.get(); }
  [[nodiscard]] Maker& maker() const noexcept { return *maker_; }
  [[nodiscard]] bool building() const noexcept { return building_; }

  // Keeps the value moved from `next`; true when it differs.
  bool store(void* next);
  // Tells the listeners of a change kept during the node's own build.
  void tellKept();
  void changedOutsideBuild();

  std::uint64_t addListener(Listener listener);
  void removeListener(std::uint64_t id) { listeners_.erase(id); }
  [[nodiscard]] bool hasListeners() const noexcept { return !listeners_.empty(); }
  // Tells the one listener `id`, already registered, the value as it is.
  void tellOne(std::uint64_t id);

 private:
  friend class Graph;

  [[nodiscard]] bool same(const void* a, const void* b) const {
    return type_.equal != nullptr && type_.equal(a, b);
  }
  void tell(const void* previous);

  Graph& graph_;
  QString name_;
  Lifetime lifetime_;
  const ValueType& type_;
  std::pair<const void*, QString> key_;
  bool dirty_ = false;
  bool building_ = false;
  int depth_ = 0;
  std::set<Node*> dependencies_;
  std::set<Node*> dependents_;
  // From the last build: run before the next one and when the value goes.
  std::vector<std::function<void()>> buildDisposers_;

  // Kept in one place: a reference to it sees the values that follow.
  Held value_;
  bool kept_ = false;
  Held keptPrevious_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t lastListener_ = 0;
  // Last: what it runs goes before the value it made.
  std::unique_ptr<Maker> maker_;
};

class Graph {
 public:
  explicit Graph(StateContainer& container) : container_(container) {}
  ~Graph();
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  using Key = std::pair<const void*, QString>;

  [[nodiscard]] StateContainer& container() const noexcept { return container_; }
  void setOverrides(std::vector<Override> overrides);
  Node& node(const void* key, const QString& arg, SpecSource source);
  [[nodiscard]] bool holds(const Key& key) const { return nodes_.contains(key); }
  void depend(Node& dependent, Node& dependency);
  void addDisposer(Node& node, std::function<void()> action) { node.buildDisposers_.push_back(std::move(action)); }

  StateSubscription listenTo(Node& node, Listener listener, bool now);
  StateSubscription listenFor(const QObject* owner, Node& node, Listener listener, bool now);
  void setScopeOpen(QObject* scope, bool open);

  void markChanged(Node& node);
  void flush();
  void collect();

  // Around a telling of listeners: no value goes while any listener runs,
  // so a value a listener reads, or is told, outlives the listener's call.
  // What was let go of goes at the next collection after the telling (the
  // one that ends the change, read or subscription that caused it): the
  // caller of a telling may still be using the node.
  void beginTelling() noexcept { ++telling_; }
  void endTelling() noexcept { --telling_; }

  [[nodiscard]] std::weak_ptr<const void> lifetime() const noexcept { return alive_; }

 private:
  // Builds a new node and keeps it; a node whose first build fails is not kept.
  Node& adopt(const Key& key, NodeSpec spec);
  // Rebuilds a node whose inputs changed before it is used.
  Node& fresh(Node& node);
  bool buildNode(Node& node);
  void dispose(Node& node);
  void tellOnceBuildsEnd(Node& node);

  StateContainer& container_;
  std::map<const void*, Override::MakeSpec> overrides_;
  std::map<Key, std::unique_ptr<Node>> nodes_;
  std::vector<Node*> pending_;
  std::deque<Node*> untold_;  // built, their listeners not yet told
  int building_ = 0;
  bool flushing_ = false;
  int releasing_ = 0;  // a scope is telling what waited
  int telling_ = 0;    // listeners are running
  DeliveryGate gate_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace pv::state_detail
