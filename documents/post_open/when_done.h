// Runs an action on the application's thread once a future has finished,
// however it ended. A watcher rather than a continuation: the future may be
// finishing on another thread while the action is attached.
#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QThread>

#include <utility>

namespace pv {

template <class T, class Action>
void whenDone(QFuture<T> future, Action action) {
  QCoreApplication* const application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() != application->thread()) {
    // A watcher needs an event loop: start it from the application's thread.
    QMetaObject::invokeMethod(
        application,
        [future = std::move(future), action = std::move(action)]() mutable {
          whenDone(std::move(future), std::move(action));
        },
        Qt::QueuedConnection);
    return;
  }
  auto* watcher = new QFutureWatcher<T>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, action = std::move(action)]() mutable {
    action(watcher->future());
    watcher->deleteLater();
  });
  watcher->setFuture(std::move(future));
}

}  // namespace pv
