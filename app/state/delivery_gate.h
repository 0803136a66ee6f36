// Scopes that hold back the state container's deliveries to the objects
// inside them while they are closed. The shell closes a page's scope while
// the page is hidden, so that the page does not follow changes nobody sees,
// and opens it when the page comes back: each subscription that missed a
// change then hears the value it follows as it is now, once. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class QObject;

namespace pv {

namespace state_detail {

// A subscription that missed a change while its scope was closed.
class HeldDelivery : public std::enable_shared_from_this<HeldDelivery> {
 public:
  HeldDelivery() = default;
  virtual ~HeldDelivery() = default;
  HeldDelivery(const HeldDelivery&) = delete;
  HeldDelivery& operator=(const HeldDelivery&) = delete;
  virtual void release() = 0;
};

}  // namespace state_detail

class DeliveryGate {
 public:
  DeliveryGate();
  ~DeliveryGate();
  DeliveryGate(const DeliveryGate&) = delete;
  DeliveryGate& operator=(const DeliveryGate&) = delete;

  // Makes `scope` a scope on first use (forgotten when it is destroyed) and
  // opens or closes it. Opening releases what waited in it, in the order the
  // subscriptions were made, for as long as it stays open.
  void setOpen(QObject* scope, bool open);
  // True when `owner` or one of its ancestors is a closed scope, checked at
  // each delivery since objects move; `delivery` then waits in the nearest.
  [[nodiscard]] bool hold(const QObject* owner, std::uint64_t order, state_detail::HeldDelivery& delivery);
  [[nodiscard]] std::uint64_t nextOrder() noexcept { return ++lastOrder_; }

 private:
  struct Scopes;
  std::unique_ptr<Scopes> scopes_;
  std::uint64_t lastOrder_ = 0;
};

namespace state_detail {

// A listener that waits while its owner lies in a closed scope. Released,
// it hears the value its node holds then, with no previous value: it did
// not see the one before. `owner` outlives the listener.
template <class Node, class V>
class GatedListener final : public HeldDelivery {
 public:
  GatedListener(DeliveryGate& gate, const QObject* owner, const Node& node,
                std::function<void(const V*, const V&)> listener)
      : gate_(gate), owner_(owner), node_(node), order_(gate.nextOrder()), listener_(std::move(listener)) {}

  void deliver(const V* previous, const V& next) {
    if (gate_.hold(owner_, order_, *this)) {
      waiting_ = true;
      return;
    }
    const bool missed = std::exchange(waiting_, false);
    listener_(missed ? nullptr : previous, next);
  }
  // Past the gate: the value a new subscription is told at once.
  void tellNow(const V& next) { listener_(nullptr, next); }
  void release() override {
    if (waiting_) deliver(nullptr, node_.value());
  }

 private:
  DeliveryGate& gate_;
  const QObject* owner_;
  const Node& node_;
  std::uint64_t order_;
  std::function<void(const V*, const V&)> listener_;
  bool waiting_ = false;
};

}  // namespace state_detail
}  // namespace pv
