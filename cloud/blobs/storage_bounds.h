// The time bounds of storage calls: listing, metadata and deletion end
// within kStorageTimeBound, and clean-ups swallow every failure. A bound
// that passes does not cancel the storage operation; its later outcome is
// ignored.
#pragma once

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"

namespace pv {

inline constexpr std::chrono::milliseconds kStorageTimeBound{30'000};
// Single chunk uploads and downloads: a transfer that has not ended this
// long after it began is given up and its exchange aborted, so that a
// stalled server cannot hold a queue for good. Well above
// kStorageTimeBound: a chunk is 1 MiB.
inline constexpr std::chrono::milliseconds kChunkTransferStallBound{300'000};

// A bounded storage call ran past its bound.
class StorageTimeout : public Error {
 public:
  explicit StorageTimeout(std::chrono::milliseconds bound)
      : Error("no answer from storage within " + std::to_string(bound.count() / 1000) + "s"), bound_(bound) {}
  [[nodiscard]] std::chrono::milliseconds bound() const noexcept { return bound_; }

 private:
  std::chrono::milliseconds bound_;
};

// `action`'s outcome, or a StorageTimeout once `bound` has passed on
// `clock`. A throw from `action` fails the result. With `cancelLate`, work
// still running at the bound is cancelled (the storage client's calls then
// abort their exchanges).
// Called and finished on the application's thread.
template <class T>
[[nodiscard]] QFuture<T> boundedStorageCall(Clock& clock, const std::function<QFuture<T>()>& action,
                                            std::chrono::milliseconds bound = kStorageTimeBound,
                                            bool cancelLate = false) {
  QFuture<T> work;
  try {
    work = action();
  } catch (...) {
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
  }
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> result = promise->future();
  auto settled = std::make_shared<bool>(false);
  std::shared_ptr<Timer> timer = clock.startTimer(bound, [promise, settled, work, bound, cancelLate]() mutable {
    if (*settled) return;
    *settled = true;
    promise->setException(std::make_exception_ptr(StorageTimeout(bound)));
    promise->finish();
    if (cancelLate) work.cancel();
  });
  whenFinished(std::move(work), [promise, settled, timer](const QFuture<T>& ended) {
    if (*settled) return;
    *settled = true;
    timer->cancel();
    future_watch_detail::settle(*promise, ended);
  });
  return result;
}

// As boundedStorageCall, every failure swallowed (a throw while starting,
// a failure, a cancellation, the time-out): the result always completes
// normally.
[[nodiscard]] QFuture<void> bestEffortCleanup(Clock& clock, const std::function<QFuture<void>()>& action,
                                              std::chrono::milliseconds bound = kStorageTimeBound);

}  // namespace pv
