// One queue per signed-in user for the read-modify-writes of that user's
// keychain items: each operation starts once the one before it has ended,
// however that one ended. An operation run in the queue must not wait for
// another queued operation of the same user. Application's thread only.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <functional>
#include <memory>

#include "core/future_watch.h"

namespace pv {

namespace user_queue_detail {
// The end of the last operation queued for the user; replaced by `next`.
QFuture<void> exchangeTail(const QString& userUid, QFuture<void> next);
}  // namespace user_queue_detail

template <class T>
[[nodiscard]] QFuture<T> inUserQueue(const QString& userUid, std::function<QFuture<T>()> operation) {
  QObject* const app = QCoreApplication::instance();
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  const QFuture<void> before = user_queue_detail::exchangeTail(userUid, promise->future());
  QFuture<T> result = continueOn(app, before, [operation = std::move(operation)](const QFuture<void>&) {
    return operation();
  });
  whenFinished(app, result, [promise](const QFuture<T>&) { promise->finish(); });
  return result;
}

}  // namespace pv
