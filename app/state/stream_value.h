// Stream values of the state container over watch streams: a watch is one
// more event source (event_stream.h), so a document stream is an event
// stream value and resets, re-subscribes and drops stale events the same
// way. When a watched input changes, the subscription ends, the value goes
// back to loading and the stream is made again from the new inputs, so
// results of the old inputs never show after the change.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/state/async_value.h"
#include "app/state/database_provider.h"
#include "app/state/event_stream.h"
#include "app/state/state_container.h"
#include "database/engine/watch.h"

namespace pv {

// A watch as an event source: subscribing subscribes the watch, dropping
// the subscription cancels it. Each result is the watch's own, not a copy.
template <class T>
SharedEventSource<T> watchSource(Watch<T> watch) {
  return [watch = std::move(watch)](std::function<void(std::shared_ptr<const T>)> onValue,
                                    std::function<void(std::exception_ptr)> onError) -> std::shared_ptr<void> {
    return std::make_shared<WatchSubscription>(watch.subscribeShared(SharedWatchHandlers<T>{
        .value = [onValue = std::move(onValue)](const std::shared_ptr<const T>& result) { onValue(result); },
        .error = [onError = std::move(onError)](const std::exception_ptr& error) { onError(error); },
        .done = {}}));
  };
}

// A stream value; a make function that gives no watch (no document open)
// leaves the value loading.
template <class T>
class StreamProvider {
 public:
  using Value = AsyncValue<T>;
  StreamProvider(QString name, std::function<std::optional<Watch<T>>(Ref&)> make,
                 Lifetime lifetime = Lifetime::container)
      : events_(SharedEvents{}, std::move(name),
                [make = std::move(make)](Ref& ref) -> SharedEventSource<T> {
                  std::optional<Watch<T>> watch = make(ref);
                  if (!watch.has_value()) return {};
                  return watchSource(std::move(*watch));
                },
                lifetime) {}
  [[nodiscard]] const QString& name() const noexcept { return events_.name(); }
  [[nodiscard]] state_detail::NodeSpec spec() const { return events_.spec(); }

 private:
  EventStreamProvider<T> events_;
};

// A stream over the open document, loading while none is open.
template <class T>
StreamProvider<T> documentStream(QString name, std::function<Watch<T>(Ref&, AppDatabase&)> watch,
                                 Lifetime lifetime = Lifetime::container) {
  return StreamProvider<T>(
      std::move(name),
      [watch = std::move(watch)](Ref& ref) -> std::optional<Watch<T>> {
        AppDatabase* const db = ref.watch(databaseProvider);
        if (db == nullptr) return std::nullopt;
        return watch(ref, *db);
      },
      lifetime);
}

template <class T>
StreamProvider<T> documentStream(const char* name, Watch<T> (*watch)(AppDatabase&),
                                 Lifetime lifetime = Lifetime::container) {
  return documentStream<T>(
      QString::fromLatin1(name), [watch](Ref&, AppDatabase& db) { return watch(db); }, lifetime);
}

}  // namespace pv
