#include "app/state/undo_stack.h"

#include <QFutureWatcher>
#include <QPromise>

#include <utility>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"

namespace pv {

std::shared_ptr<const UndoEntry> UndoStack::build(Ref& ref) {
  // Another document: what could be undone belonged to the one before.
  (void)ref.watch(databaseProvider);
  last_.reset();
  return nullptr;
}

void UndoStack::push(std::shared_ptr<const UndoEntry> entry) {
  last_ = entry;
  setState(std::move(entry));
}

void UndoStack::clear() { setState(nullptr); }

std::shared_ptr<const UndoEntry> UndoStack::consumeForUndo() {
  std::shared_ptr<const UndoEntry> entry = std::exchange(last_, nullptr);
  setState(nullptr);
  return entry;
}

QFuture<void> UndoStack::undoLast(std::function<void()> onFailure) {
  auto done = std::make_shared<QPromise<void>>();
  done->start();
  QFuture<void> finished = done->future();
  const std::shared_ptr<const UndoEntry> entry = consumeForUndo();
  if (!entry) {
    done->finish();
    return finished;
  }
  QFuture<void> undoing;
  try {
    undoing = entry->undo();
  } catch (...) {
    if (onFailure) onFailure();
    done->finish();
    return finished;
  }
  auto* watcher = new QFutureWatcher<void>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, done, onFailure = std::move(onFailure)] {
                     try {
                       rethrowIfFailed(watcher->future());
                     } catch (...) {
                       if (onFailure) onFailure();
                     }
                     done->finish();
                     watcher->deleteLater();
                   });
  watcher->setFuture(undoing);
  return finished;
}

}  // namespace pv
