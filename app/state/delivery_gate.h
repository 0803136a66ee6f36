// Scopes that hold back the state container's deliveries to the objects
// inside them while they are closed. The shell closes a page's scope while
// the page is hidden, so that the page does not follow changes nobody sees,
// and opens it when the page comes back: each subscription that missed a
// change then hears the value it follows as it is now, once. UI thread only.
#pragma once

#include <cstdint>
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

}  // namespace pv
