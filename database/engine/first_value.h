// The first result of a watch as a future: it fails with the watch's first
// error, or with DatabaseClosedError when the document closes first. The
// subscription is dropped once control is back in the event loop, not from
// inside its own handler. The future finishes on the watch's subscriber
// thread.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>

#include "database/engine/state_error.h"
#include "database/engine/watch.h"

namespace pv {

template <class T>
QFuture<T> firstValue(const Watch<T>& watch) {
  struct Pending {
    QPromise<T> promise;
    WatchSubscription subscription;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<T> result = pending->promise.future();
  const auto settle = [pending](const std::function<void()>& finish) {
    if (pending->settled) return;
    pending->settled = true;
    finish();
    pending->promise.finish();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [pending] { pending->subscription = WatchSubscription(); },
        Qt::QueuedConnection);
  };
  pending->subscription = watch.subscribe(WatchHandlers<T>{
      [pending, settle](const T& value) { settle([&] { pending->promise.addResult(value); }); },
      [pending, settle](const std::exception_ptr& error) { settle([&] { pending->promise.setException(error); }); },
      [pending, settle] {
        settle([&] { pending->promise.setException(std::make_exception_ptr(DatabaseClosedError())); });
      }});
  return result;
}

}  // namespace pv
