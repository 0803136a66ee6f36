// Awaiting a future value of the state graph from outside a build: the value
// once it is loaded, or its failure. UI thread only; the future finishes on
// the application's thread.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>

#include <memory>
#include <utility>

#include "app/state/future_value.h"

namespace pv {

namespace settled_detail {

// The first value of `now` or of what `listen` tells that is not loading.
template <class T, class Listen>
[[nodiscard]] QFuture<T> firstSettled(const AsyncValue<T>& now, Listen listen) {
  using Loaded = AsyncValue<T>;
  if (const T* value = now.dataOrNull()) return QtFuture::makeReadyFuture(*value);
  if (const AsyncError* error = now.errorOrNull()) return QtFuture::makeExceptionalFuture<T>(error->error);
  struct Pending {
    QPromise<T> promise;
    StateSubscription subscription;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<T> result = pending->promise.future();
  pending->subscription = listen([pending](const Loaded*, const Loaded& next) {
    if (pending->settled || next.isLoading()) return;
    pending->settled = true;
    if (const T* value = next.dataOrNull()) {
      pending->promise.addResult(*value);
    } else if (const AsyncError* failure = next.errorOrNull()) {
      pending->promise.setException(failure->error);
    }
    pending->promise.finish();
    // The subscription holds this handler: it goes from the event loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pending] { pending->subscription = StateSubscription(); },
        Qt::QueuedConnection);
  });
  return result;
}

}  // namespace settled_detail

// Reads `provider` (making it when needed) and settles with its first value
// that is not loading; ready at once when it is loaded already.
template <class T>
[[nodiscard]] QFuture<T> settledValueOf(StateContainer& container, const FutureProvider<T>& provider) {
  return settled_detail::firstSettled<T>(container.read(provider), [&](auto handler) {
    return container.listen(provider, std::move(handler));
  });
}

// The same for the member `arg` of a family.
template <class Arg, class T>
[[nodiscard]] QFuture<T> settledMemberOf(StateContainer& container, const Family<Arg, FutureProvider<T>>& family,
                                         const Arg& arg) {
  return settled_detail::firstSettled<T>(container.read(family, arg), [&](auto handler) {
    return container.listen(family, arg, std::move(handler));
  });
}

}  // namespace pv
