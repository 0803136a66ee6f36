// The small steps the document manager's chains share: ready and failed
// futures, the failure of a finished future, and clean-ups that run before a
// failure passes on. For the manager's own units only.
#pragma once

#include <QByteArray>
#include <QFuture>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/future_watch.h"
#include "documents/manager/open_failures.h"
#include "documents/manager/wiped_key.h"

namespace pv::chain {

inline QFuture<void> ready() { return QtFuture::makeReadyFuture(); }
template <class T>
QFuture<T> ready(T value) {
  return QtFuture::makeReadyFuture(std::move(value));
}
template <class T = void>
QFuture<T> failed(std::exception_ptr error) {
  return QtFuture::makeExceptionalFuture<T>(std::move(error));
}
template <class T = void, class E>
QFuture<T> failedWith(E error) {
  return failed<T>(std::make_exception_ptr(std::move(error)));
}

// The failure a finished future holds; a cancelled one (its continuation's
// owner went) counts as a failure too.
template <class T>
std::exception_ptr errorOf(const QFuture<T>& future) {
  if (std::exception_ptr failure = failureOf(future)) return failure;
  if (future.isCanceled()) return std::make_exception_ptr(RefDisposedException());
  return nullptr;
}

template <class E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Fails with `error` once `cleanup` has finished, however that ends.
inline QFuture<void> rethrowAfter(QFuture<void> cleanup, std::exception_ptr error) {
  return continueOn(std::move(cleanup), [error](const QFuture<void>&) { std::rethrow_exception(error); });
}

// On a failure of `future`, runs `cleanup`, then fails with the same error.
inline QFuture<void> onFailureRun(QFuture<void> future, QObject* context, std::function<QFuture<void>()> cleanup) {
  return continueOn(context, std::move(future),
                    [cleanup = std::move(cleanup)](const QFuture<void>& done) -> QFuture<void> {
                      const std::exception_ptr error = errorOf(done);
                      if (!error) return ready();
                      return rethrowAfter(cleanup(), error);
                    });
}

inline std::optional<QByteArray> keyCopy(const std::shared_ptr<const WipedKey>& key) {
  if (!key) return std::nullopt;
  return key->copy();
}

}  // namespace pv::chain
