// One-shot work on the global thread pool whose future fails with the
// work's own exception (QtConcurrent::run would wrap it in
// QUnhandledException). The future settles on the application's thread,
// from its event loop, so that continuations attached there never race the
// pool: await it through the event loop and never block that thread on it.
// Without an application object it settles on the pool's thread.
#pragma once

#include "core/future_watch.h"

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace pv {

template <class Work>
[[nodiscard]] auto runInBackground(Work work) -> QFuture<std::invoke_result_t<Work&>> {
  using T = std::invoke_result_t<Work&>;
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    auto outcome = std::make_shared<std::optional<Stored>>();
    std::exception_ptr error;
    try {
      if constexpr (std::is_void_v<T>) {
        work();
        outcome->emplace(true);
      } else {
        outcome->emplace(work());
      }
    } catch (...) {
      error = std::current_exception();
    }
    auto settle = [promise, outcome, error] {
      if (error) {
        promise->setException(error);
      } else if constexpr (!std::is_void_v<T>) {
        promise->addResult(std::move(**outcome));
      }
      promise->finish();
    };
    if (QCoreApplication* const application = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(application, std::move(settle), Qt::QueuedConnection);
    } else {
      settle();
    }
  });
  return future;
}

}  // namespace pv
