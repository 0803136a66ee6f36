#include "database/engine/in_flight_calls.h"

#include <QPromise>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>

#include "core/future_watch.h"

namespace pv {

struct InFlightCalls::State {
  mutable std::mutex mutex;
  std::map<QString, QFuture<qint64>> running;
};

InFlightCalls::InFlightCalls() : state_(std::make_shared<State>()) {}

InFlightCalls::~InFlightCalls() = default;

namespace {

// One started call: the first outcome handed to it wins; dropped unsettled,
// it is abandoned.
struct Call {
  std::function<void()> release;
  std::shared_ptr<QPromise<qint64>> promise;
  std::atomic<bool> settled = false;

  void settle(const QFuture<qint64>& done) {
    if (settled.exchange(true)) return;
    release();
    try {
      rethrowIfFailed(done);
      if (done.isCanceled() || done.resultCount() == 0) {
        promise->future().cancel();
      } else {
        promise->addResult(done.result());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  }

  void fail(const std::exception_ptr& failure) {
    if (settled.exchange(true)) return;
    release();
    promise->setException(failure);
    promise->finish();
  }

  ~Call() {
    if (settled.exchange(true)) return;
    release();
    promise->future().cancel();
    promise->finish();
  }
};

}  // namespace

QFuture<qint64> InFlightCalls::join(const QString& key, const Start& start) {
  auto promise = std::make_shared<QPromise<qint64>>();
  {
    const std::lock_guard lock(state_->mutex);
    if (const auto found = state_->running.find(key); found != state_->running.end()) return found->second;
    promise->start();
    state_->running.emplace(key, promise->future());
  }
  const QFuture<qint64> joined = promise->future();
  auto call = std::make_shared<Call>();
  call->promise = promise;
  // The key goes before waiters hear the outcome, so a caller told of it
  // starts afresh.
  call->release = [weak = std::weak_ptr<State>(state_), key] {
    if (const std::shared_ptr<State> state = weak.lock()) {
      const std::lock_guard lock(state->mutex);
      state->running.erase(key);
    }
  };
  try {
    start([call](const QFuture<qint64>& done) { call->settle(done); });
  } catch (...) {
    call->fail(std::current_exception());
  }
  return joined;
}

bool InFlightCalls::pending(const QString& key) const {
  const std::lock_guard lock(state_->mutex);
  return state_->running.contains(key);
}

}  // namespace pv
