// A start-up step that cannot hold start-up: when it fails or does not
// finish within its limit, start-up goes on with a fallback value. An
// overrun step is not stopped; its late value is dropped.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/error.h"

namespace pv {

inline constexpr std::chrono::seconds kBootStepLimit{20};

namespace boot_detail {

void stepFailed(const QString& label, const std::exception_ptr& error);
void stepOverran(const QString& label, std::chrono::milliseconds limit);
void giveUpFailed(const QString& label, const std::exception_ptr& error);

template <class T>
struct BoundedStep {
  QPromise<T> promise;
  bool settled = false;
  std::unique_ptr<Timer> timer;

  void settle(T value) {
    if (settled) return;
    settled = true;
    timer.reset();
    promise.addResult(std::move(value));
    promise.finish();
  }
};

}  // namespace boot_detail

// Runs on the UI thread; the result never fails. `clock` must outlive the
// limit. `onGiveUp` runs once the limit has passed first, after the
// fallback was given (a step that restores a session drops its late result
// there); its failure is logged and goes no further.
template <class T>
[[nodiscard]] QFuture<T> boundedBootStep(const QString& label, const std::function<QFuture<T>()>& step,
                                         T fallback, Clock& clock,
                                         std::chrono::milliseconds limit = kBootStepLimit,
                                         std::function<void()> onGiveUp = {}) {
  auto state = std::make_shared<boot_detail::BoundedStep<T>>();
  state->promise.start();
  QFuture<T> result = state->promise.future();
  std::weak_ptr<boot_detail::BoundedStep<T>> weak = state;
  state->timer = clock.startTimer(limit, [weak, label, fallback, limit, onGiveUp = std::move(onGiveUp)] {
    const auto alive = weak.lock();
    if (!alive || alive->settled) return;
    boot_detail::stepOverran(label, limit);
    alive->settle(fallback);
    if (!onGiveUp) return;
    try {
      onGiveUp();
    } catch (...) {
      boot_detail::giveUpFailed(label, std::current_exception());
    }
  });
  QFuture<T> running;
  try {
    running = step();
  } catch (...) {
    boot_detail::stepFailed(label, std::current_exception());
    state->settle(std::move(fallback));
    return result;
  }
  // The watcher keeps the step's state until the step ends, however late.
  auto* watcher = new QFutureWatcher<T>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, state, label, fallback = std::move(fallback)]() mutable {
                     watcher->deleteLater();
                     state->timer.reset();
                     try {
                       QFuture<T> done = watcher->future();
                       rethrowIfFailed(done);
                       if (done.resultCount() == 0) throw Error("the step gave no value");
                       state->settle(done.result());
                     } catch (...) {
                       boot_detail::stepFailed(label, std::current_exception());
                       state->settle(std::move(fallback));
                     }
                   });
  watcher->setFuture(running);
  return result;
}

}  // namespace pv
