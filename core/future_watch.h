// Runs an action with a future once it has finished, however it ended, on
// the application's thread (or the owner's). Watched rather than continued:
// with Qt 6.4 a continuation attached while another thread finishes the
// future can run twice or not at all, which a watcher never does.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>
#include <QThread>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace pv {

// `action` takes the finished future. Called off the application's thread,
// the watch starts from its event loop.
template <class T, class Action>
void whenFinished(QFuture<T> future, Action action) {
  QCoreApplication* const application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() != application->thread()) {
    QMetaObject::invokeMethod(
        application,
        [future = std::move(future), action = std::move(action)]() mutable {
          whenFinished(std::move(future), std::move(action));
        },
        Qt::QueuedConnection);
    return;
  }
  // Unowned: one whose future never finishes is left alone at exit rather
  // than torn down with the application.
  auto* watcher = new QFutureWatcher<T>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, action = std::move(action)]() mutable {
    watcher->deleteLater();
    action(watcher->future());
  });
  watcher->setFuture(std::move(future));
}

// As above on `owner`'s thread, and only while `owner` lives. Called off
// that thread, the watch starts from its event loop.
template <class T, class Action>
void whenFinished(QObject* owner, QFuture<T> future, Action action) {
  if (QThread::currentThread() != owner->thread()) {
    QMetaObject::invokeMethod(
        owner,
        [owner, future = std::move(future), action = std::move(action)]() mutable {
          whenFinished(owner, std::move(future), std::move(action));
        },
        Qt::QueuedConnection);
    return;
  }
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, action = std::move(action)]() mutable {
    watcher->deleteLater();
    action(watcher->future());
  });
  watcher->setFuture(std::move(future));
}

namespace future_watch_detail {

template <class R>
struct Flattened {
  using type = R;
};
template <class U>
struct Flattened<QFuture<U>> {
  using type = U;
};

// Hands `ended`'s outcome (value, failure or cancellation) to `promise` and
// finishes it. A future that finished with no value and no failure counts as
// cancelled rather than being read.
template <class U>
void settle(QPromise<U>& promise, const QFuture<U>& ended) {
  QFuture<U> source(ended);
  try {
    source.waitForFinished();  // rethrows its failure
    if constexpr (std::is_void_v<U>) {
      if (source.isCanceled()) promise.future().cancel();
    } else {
      if (source.isCanceled() || source.resultCount() == 0) {
        promise.future().cancel();
      } else {
        promise.addResult(source.result());
      }
    }
  } catch (...) {
    promise.setException(std::current_exception());
  }
  promise.finish();
}

// What `fn` gives for a future's value (for a void future, called bare).
template <class T, class Fn>
struct ValueCall {
  using type = std::invoke_result_t<Fn&, const T&>;
};
template <class Fn>
struct ValueCall<void, Fn> {
  using type = std::invoke_result_t<Fn&>;
};

}  // namespace future_watch_detail

// `future`'s outcome, settled on `context`'s thread from its event loop: a
// continuation attached there before control returns to the event loop
// cannot race the thread that finishes `future`. A cancelled future stays
// cancelled; when `context` goes first the result is cancelled.
template <class T>
[[nodiscard]] QFuture<T> settledOn(QObject* context, QFuture<T> future) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> settled = promise->future();
  whenFinished(context, std::move(future),
               [promise](const QFuture<T>& ended) { future_watch_detail::settle(*promise, ended); });
  return settled;
}

// The safe form of `.then(...).unwrap()`: once `future` has finished, however
// it ended, `next` takes it on `owner`'s thread (only while `owner` lives)
// and gives a value or a future of one; the result is that value, or that
// future's outcome once it has finished. A throw from `next` fails the
// result; a result whose owner went first is cancelled. Nothing is continued
// raw, so a cancelled or valueless future is never read.
template <class T, class Next>
[[nodiscard]] auto continueOn(QObject* owner, QFuture<T> future, Next next)
    -> QFuture<typename future_watch_detail::Flattened<std::invoke_result_t<Next&, const QFuture<T>&>>::type> {
  using Given = std::invoke_result_t<Next&, const QFuture<T>&>;
  using U = typename future_watch_detail::Flattened<Given>::type;
  auto promise = std::make_shared<QPromise<U>>();
  promise->start();
  QFuture<U> result = promise->future();
  QPointer<QObject> guard(owner);
  whenFinished(owner, std::move(future), [promise, guard, next = std::move(next)](const QFuture<T>& ended) mutable {
    try {
      if constexpr (!std::is_same_v<Given, U>) {
        QFuture<U> inner = next(ended);
        if (guard.isNull()) return;
        whenFinished(guard.data(), std::move(inner),
                     [promise](const QFuture<U>& done) { future_watch_detail::settle(*promise, done); });
        return;
      } else if constexpr (std::is_void_v<U>) {
        next(ended);
      } else {
        promise->addResult(next(ended));
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return result;
}

// As above on the application's thread.
template <class T, class Next>
[[nodiscard]] auto continueOn(QFuture<T> future, Next next) {
  return continueOn(QCoreApplication::instance(), std::move(future), std::move(next));
}

// Whether a finished future holds a value: not cancelled, not failed.
template <class T>
bool holdsValue(const QFuture<T>& future) {
  try {
    QFuture<T>(future).waitForFinished();
  } catch (...) {
    return false;
  }
  if (future.isCanceled()) return false;
  if constexpr (std::is_void_v<T>) {
    return true;
  } else {
    return future.resultCount() > 0;
  }
}

// The failure a finished future holds, or none.
template <class T>
std::exception_ptr failureOf(const QFuture<T>& future) {
  try {
    QFuture<T>(future).waitForFinished();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Throws the failure a finished future holds; a value or a cancellation
// passes. It reads an ended future and never waits on one.
template <class T>
void rethrowIfFailed(const QFuture<T>& future) {
  if (const std::exception_ptr failure = failureOf(future)) std::rethrow_exception(failure);
}

// The safe form of `.then(owner, fn)`, and of `.unwrap()` after it when
// `fn` gives a future: `fn` takes the value (nothing for a void future) only
// when `future` holds one, on `owner`'s thread; a failure passes on as it is
// and a cancellation stays a cancellation.
template <class T, class Fn>
[[nodiscard]] auto thenOn(QObject* owner, QFuture<T> future, Fn fn) {
  using R = typename future_watch_detail::ValueCall<T, Fn>::type;
  using U = typename future_watch_detail::Flattened<R>::type;
  return continueOn(owner, std::move(future), [fn = std::move(fn)](const QFuture<T>& ended) mutable -> QFuture<U> {
    if (const std::exception_ptr failure = failureOf(ended)) return QtFuture::makeExceptionalFuture<U>(failure);
    bool valueless = ended.isCanceled();
    if constexpr (!std::is_void_v<T>) valueless = valueless || ended.resultCount() == 0;
    if (valueless) {
      QPromise<U> cancelled;
      cancelled.start();
      cancelled.future().cancel();
      cancelled.finish();
      return cancelled.future();
    }
    const auto call = [&]() -> decltype(auto) {
      if constexpr (std::is_void_v<T>) {
        return fn();
      } else {
        return fn(ended.result());
      }
    };
    if constexpr (!std::is_same_v<R, U>) {
      return call();
    } else if constexpr (std::is_void_v<U>) {
      call();
      return QtFuture::makeReadyFuture();
    } else {
      return QtFuture::makeReadyFuture(call());
    }
  });
}

// The safe form of `.onFailed(owner, fallback)`: a failure of `future` gives
// `fallback()` instead, called on `owner`'s thread; a value or a
// cancellation passes on as it is.
template <class T, class Fallback>
[[nodiscard]] QFuture<T> recoverOn(QObject* owner, QFuture<T> future, Fallback fallback) {
  static_assert(!std::is_void_v<T>, "recoverOn gives a value in place of a failure");
  return continueOn(owner, std::move(future),
                    [fallback = std::move(fallback)](const QFuture<T>& ended) mutable -> QFuture<T> {
                      if (failureOf(ended)) return QtFuture::makeReadyFuture<T>(fallback());
                      return ended;
                    });
}

// As above on the application's thread.
template <class T, class Fallback>
[[nodiscard]] QFuture<T> recoverOn(QFuture<T> future, Fallback fallback) {
  return recoverOn(QCoreApplication::instance(), std::move(future), std::move(fallback));
}

}  // namespace pv
