#include "app/state/delivery_gate.h"

#include <QObject>

#include <map>

namespace pv {

struct DeliveryGate::Scopes {
  struct Scope {
    bool open = true;
    // By the subscriptions' order; a subscription ended meanwhile expires.
    std::map<std::uint64_t, std::weak_ptr<state_detail::HeldDelivery>> held;
    QMetaObject::Connection gone;
  };
  std::map<const QObject*, Scope> byObject;
};

DeliveryGate::DeliveryGate() : scopes_(std::make_unique<Scopes>()) {}

DeliveryGate::~DeliveryGate() {
  for (auto& [object, scope] : scopes_->byObject) QObject::disconnect(scope.gone);
}

void DeliveryGate::setOpen(QObject* scope, bool open) {
  auto& all = scopes_->byObject;
  auto [at, made] = all.try_emplace(scope);
  if (made) at->second.gone = QObject::connect(scope, &QObject::destroyed, [&all, scope] { all.erase(scope); });
  if (std::exchange(at->second.open, open) == open || !open) return;
  // A released listener may close, open or destroy the scope: look again
  // before each one.
  for (;;) {
    const auto found = all.find(scope);
    if (found == all.end() || !found->second.open || found->second.held.empty()) return;
    const auto first = found->second.held.begin();
    const std::shared_ptr<state_detail::HeldDelivery> delivery = first->second.lock();
    found->second.held.erase(first);
    if (delivery) delivery->release();
  }
}

bool DeliveryGate::hold(const QObject* owner, std::uint64_t order, state_detail::HeldDelivery& delivery) {
  auto& all = scopes_->byObject;
  if (all.empty()) return false;
  for (const QObject* at = owner; at != nullptr; at = at->parent()) {
    const auto found = all.find(at);
    if (found != all.end() && !found->second.open) {
      found->second.held.try_emplace(order, delivery.weak_from_this());
      return true;
    }
  }
  return false;
}

}  // namespace pv
