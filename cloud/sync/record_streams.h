// Single-subscription streams of the record transports: nothing runs until
// the one listen; the subscription's cancel() stops it, after which no
// handler is called again. A stream ends with onError or onDone, never
// both. Handlers run on the UI thread from its event loop, never inside
// listen.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/live_sync_trigger.h"
#include "database/engine/state_error.h"

namespace pv {

// The subscription type of every stream here.
using StreamSubscription = MarkerSubscription;

template <class Handlers>
class SingleSubscriptionStream {
 public:
  using Start = std::function<std::unique_ptr<StreamSubscription>(Handlers)>;

  explicit SingleSubscriptionStream(Start start) : start_(std::move(start)) {}

  // Throws StateError on a second listen.
  [[nodiscard]] std::unique_ptr<StreamSubscription> listen(Handlers handlers) {
    if (!start_) throw StateError("the stream has already been listened to");
    Start start = std::move(start_);
    start_ = nullptr;
    return start(std::move(handlers));
  }

 private:
  Start start_;
};

// Change tokens (text): onMarker for each one.
using ChangeTokenStream = SingleSubscriptionStream<MarkerHandlers>;

}  // namespace pv
