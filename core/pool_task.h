// Work on the thread pool whose future fails with the work's own exception
// (QtConcurrent::run would wrap it in QUnhandledException). The returned
// future is a promise's, not the pool task's, so a caller that waits for it
// never runs the work ahead of its turn. It finishes on the pool's thread:
// go on from it only through core/future_watch.h.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace pv {

template <class T, class Work>
[[nodiscard]] QFuture<T> runOnPool(Work work, QThreadPool* pool = QThreadPool::globalInstance()) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  pool->start([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        promise->addResult(work());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

}  // namespace pv
