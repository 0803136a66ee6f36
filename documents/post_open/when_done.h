// Runs an action on the calling thread's event loop once a future has
// finished, however it ended. A watcher rather than a continuation: the
// future may be finishing on another thread while the action is attached.
#pragma once

#include <QFuture>
#include <QFutureWatcher>

#include <utility>

namespace pv {

template <class T, class Action>
void whenDone(QFuture<T> future, Action action) {
  auto* watcher = new QFutureWatcher<T>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, action = std::move(action)]() mutable {
    action(watcher->future());
    watcher->deleteLater();
  });
  watcher->setFuture(std::move(future));
}

}  // namespace pv
