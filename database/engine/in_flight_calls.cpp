#include "database/engine/in_flight_calls.h"

#include <QPromise>

#include <exception>
#include <map>
#include <mutex>

namespace pv {

struct InFlightCalls::State {
  mutable std::mutex mutex;
  std::map<QString, QFuture<qint64>> running;
};

InFlightCalls::InFlightCalls() : state_(std::make_shared<State>()) {}

InFlightCalls::~InFlightCalls() = default;

QFuture<qint64> InFlightCalls::join(const QString& key, const std::function<QFuture<qint64>()>& start) {
  auto promise = std::make_shared<QPromise<qint64>>();
  {
    const std::lock_guard lock(state_->mutex);
    if (const auto found = state_->running.find(key); found != state_->running.end()) return found->second;
    promise->start();
    state_->running.emplace(key, promise->future());
  }
  // The key goes before waiters hear the outcome, so a caller told of it
  // starts afresh.
  const auto release = [weak = std::weak_ptr<State>(state_), key] {
    if (const std::shared_ptr<State> state = weak.lock()) {
      const std::lock_guard lock(state->mutex);
      state->running.erase(key);
    }
  };
  const auto settle = [release, promise](const QFuture<qint64>& done) {
    release();
    try {
      promise->addResult(done.result());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  };
  // A call abandoned without an outcome (its promise dropped) is cancelled
  // for the waiters too.
  const auto abandon = [release, promise] {
    release();
    promise->future().cancel();
    promise->finish();
  };
  QFuture<qint64> started;
  try {
    started = start();
  } catch (...) {
    QPromise<qint64> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    started = failed.future();
  }
  const QFuture<qint64> joined = promise->future();
  started.then(QtFuture::Launch::Sync, settle).onCanceled(abandon);
  return joined;
}

bool InFlightCalls::pending(const QString& key) const {
  const std::lock_guard lock(state_->mutex);
  return state_->running.contains(key);
}

}  // namespace pv
