// A future raced against a timer of an injectable clock: the outcome of
// whichever ends first. UI thread (the clock's timers fire there); the
// result finishes on the application's thread.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <chrono>
#include <memory>
#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"

namespace pv {

enum class LateFuture { keep, cancel };

// `future`'s outcome, or a TimeoutException ("no answer within <n> s") once
// `limit` has passed on `clock`. With LateFuture::cancel the late future is
// cancelled (an HTTP exchange is then aborted); otherwise it runs on,
// unwatched.
template <class T>
[[nodiscard]] QFuture<T> boundedOn(Clock& clock, QFuture<T> future, std::chrono::milliseconds limit,
                                   LateFuture late = LateFuture::keep) {
  struct Pending {
    QPromise<T> promise;
    std::unique_ptr<Timer> timer;
    bool settled = false;
  };
  auto pending = std::make_shared<Pending>();
  pending->promise.start();
  QFuture<T> result = pending->promise.future();
  const std::string said =
      "no answer within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s";
  pending->timer = clock.startTimer(limit, [pending, future, said, late]() mutable {
    if (std::exchange(pending->settled, true)) return;
    pending->promise.setException(std::make_exception_ptr(TimeoutException(said)));
    pending->promise.finish();
    if (late == LateFuture::cancel) future.cancel();
  });
  whenFinished(QCoreApplication::instance(), future, [pending](const QFuture<T>& ended) {
    if (std::exchange(pending->settled, true)) return;
    pending->timer.reset();
    future_watch_detail::settle(pending->promise, ended);
  });
  return result;
}

}  // namespace pv
