// Event streams: a source that, subscribed, tells each event until its
// subscription is dropped, and the state container's stream value over one.
// The sign-in state is one; every watch stream of a document is one too
// (stream_value.h).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/state/async_value.h"
#include "app/state/state_container.h"

namespace pv {

// Dropping the subscription ends the deliveries; events arrive on the
// subscriber's thread.
template <class T>
using EventSource =
    std::function<std::shared_ptr<void>(std::function<void(const T&)>, std::function<void(std::exception_ptr)>)>;

// A source whose events come shared and immutable, as a watch's results
// do: the stream value keeps each as it is told, without a copy. Never told
// a null.
template <class T>
using SharedEventSource = std::function<std::shared_ptr<void>(std::function<void(std::shared_ptr<const T>)>,
                                                              std::function<void(std::exception_ptr)>)>;

// A source of one event, told at once.
template <class T>
EventSource<T> singleEvent(T value) {
  return [value = std::move(value)](std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)>) {
    onValue(value);
    return std::shared_ptr<void>();
  };
}

namespace state_detail {

// A plain source as a shared one: each event is copied once into the value.
template <class T>
std::function<SharedEventSource<T>(Ref&)> sharingEvents(std::function<EventSource<T>(Ref&)> make) {
  return [make = std::move(make)](Ref& ref) -> SharedEventSource<T> {
    EventSource<T> source = make(ref);
    if (!source) return {};
    return [source = std::move(source)](std::function<void(std::shared_ptr<const T>)> onValue,
                                        std::function<void(std::exception_ptr)> onError) {
      return source([onValue = std::move(onValue)](const T& value) { onValue(std::make_shared<const T>(value)); },
                    std::move(onError));
    };
  };
}

template <class T>
class EventStreamMaker final : public Maker {
 public:
  explicit EventStreamMaker(std::function<SharedEventSource<T>(Ref&)> make) : make_(std::move(make)) {}

  void attach(Node& node) override { node_ = &node; }
  bool build(Ref& ref, Node& node) override {
    subscription_.reset();
    ++generation_;
    bool changed = storeValue(node, AsyncValue<T>::loading());
    const SharedEventSource<T> source = make_(ref);
    if (!source) return changed;  // nothing to listen to yet: stays loading
    building_ = true;
    const std::uint64_t generation = generation_;
    subscription_ = source(
        [this, generation](std::shared_ptr<const T> value) {
          arrive(generation, AsyncValue<T>::fromShared(std::move(value)));
        },
        [this, generation](std::exception_ptr error) { arrive(generation, AsyncValue<T>::failure(std::move(error))); });
    building_ = false;
    // An event told during the subscription is this build's value.
    if (early_.has_value()) changed = storeValue(node, *std::exchange(early_, std::nullopt)) || changed;
    return changed;
  }
  void stop() override {
    subscription_.reset();
    ++generation_;
  }

 private:
  void arrive(std::uint64_t generation, AsyncValue<T> event) {
    if (generation != generation_) return;
    if (building_) {
      early_ = std::move(event);
    } else if (storeValue(*node_, std::move(event))) {
      changedOutsideBuild(*node_);
    }
  }

  std::function<SharedEventSource<T>(Ref&)> make_;
  Node* node_ = nullptr;
  std::shared_ptr<void> subscription_;
  std::uint64_t generation_ = 0;
  bool building_ = false;
  std::optional<AsyncValue<T>> early_;
};

}  // namespace state_detail

// Selects the constructor over a shared source.
struct SharedEvents {};

// A make function that gives an empty source leaves the value loading.
template <class T>
class EventStreamProvider {
 public:
  using Value = AsyncValue<T>;
  EventStreamProvider(QString name, std::function<EventSource<T>(Ref&)> make, Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(state_detail::sharingEvents<T>(std::move(make))), lifetime_(lifetime) {}
  EventStreamProvider(SharedEvents, QString name, std::function<SharedEventSource<T>(Ref&)> make,
                      Lifetime lifetime = Lifetime::container)
      : name_(std::move(name)), make_(std::move(make)), lifetime_(lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return name_; }
  [[nodiscard]] state_detail::NodeSpec spec() const { return spec_(*this); }

 private:
  static state_detail::NodeSpec made(const EventStreamProvider& self) {
    return state_detail::specOf<Value>(self.name_, self.lifetime_,
                                       std::make_unique<state_detail::EventStreamMaker<T>>(self.make_));
  }

  QString name_;
  std::function<SharedEventSource<T>(Ref&)> make_;
  Lifetime lifetime_;
  state_detail::MakeSpecOf<EventStreamProvider> spec_ = &made;
};

}  // namespace pv
