// Stream values of the state container: the latest event of a watch stream
// as an asynchronous value. When a watched input changes, the subscription
// ends, the value goes back to loading and the stream is made again from the
// new inputs, so results of the old inputs never show after the change.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "database/engine/watch.h"
#include "app/state/async_value.h"
#include "app/state/state_container.h"

namespace pv {

namespace state_detail {

template <class T>
class StreamNode final : public TypedNode<AsyncValue<T>> {
 public:
  StreamNode(StateContainer& container, QString name, Lifetime lifetime,
             std::function<std::optional<Watch<T>>(Ref&)> make)
      : TypedNode<AsyncValue<T>>(container, std::move(name), lifetime), make_(std::move(make)) {}

  bool build(Ref& ref) override {
    subscription_ = WatchSubscription();
    const bool changed = this->store(AsyncValue<T>::loading());
    const std::optional<Watch<T>> watch = make_(ref);
    if (!watch.has_value()) return changed;
    subscription_ = watch->subscribe(WatchHandlers<T>{
        .value = [this](const T& rows) { arrive(AsyncValue<T>::data(rows)); },
        .error = [this](const std::exception_ptr& error) { arrive(AsyncValue<T>::failure(error)); },
        .done = {}});
    return changed;
  }
  void stop() override { subscription_ = WatchSubscription(); }

 private:
  void arrive(AsyncValue<T> event) {
    if (this->store(std::move(event))) this->changedOutsideBuild();
  }

  std::function<std::optional<Watch<T>>(Ref&)> make_;
  WatchSubscription subscription_;
};

}  // namespace state_detail

// A stream value; a make function that gives no watch (no document open)
// leaves the value loading.
template <class T>
class StreamProvider {
 public:
  using Value = AsyncValue<T>;
  StreamProvider(QString name, std::function<std::optional<Watch<T>>(Ref&)> make,
                 Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] std::unique_ptr<state_detail::Node> makeNode(StateContainer& container) const {
    return std::make_unique<state_detail::StreamNode<T>>(container, name_, lifetime_, make_);
  }

 private:
  QString name_;
  std::function<std::optional<Watch<T>>(Ref&)> make_;
  Lifetime lifetime_;
};

}  // namespace pv
