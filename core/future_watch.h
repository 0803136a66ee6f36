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

// As above on `owner`'s thread, and only while `owner` lives.
template <class T, class Action>
void whenFinished(QObject* owner, QFuture<T> future, Action action) {
  auto* watcher = new QFutureWatcher<T>(owner);
  QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, action = std::move(action)]() mutable {
    watcher->deleteLater();
    action(watcher->future());
  });
  watcher->setFuture(std::move(future));
}

// `future`'s outcome, settled on `context`'s thread from its event loop: a
// continuation attached there before control returns to the event loop
// cannot race the thread that finishes `future`. A cancelled future stays
// cancelled; when `context` goes first the result is cancelled.
template <class T>
[[nodiscard]] QFuture<T> settledOn(QObject* context, QFuture<T> future) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> settled = promise->future();
  whenFinished(context, std::move(future), [promise](const QFuture<T>& ended) {
    QFuture<T> source(ended);
    try {
      source.waitForFinished();  // rethrows its failure
      if (source.isCanceled()) {
        promise->future().cancel();
      } else if constexpr (!std::is_void_v<T>) {
        promise->addResult(source.result());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return settled;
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

}  // namespace pv
