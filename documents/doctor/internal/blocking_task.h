// Doctor work that waits on the database's futures runs on the pool; its own
// exception, not a wrapped one, fails the returned future.
#pragma once

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace pv {

class AppDatabase;
struct PreRepairBackup;

namespace internal {

template <class T, class Work>
QFuture<T> runBlockingTask(Work work) {
  auto promise = std::make_shared<QPromise<T>>();
  promise->start();
  QFuture<T> future = promise->future();
  (void)QtConcurrent::run([promise, work = std::move(work)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        work();
      } else {
        promise->addResult(work());
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  });
  return future;
}

// Pool thread: the "pre-repair" backup of the document. Throws
// RepairBackupFailedException when none could be made.
void backUpBeforeRepair(AppDatabase& db, const PreRepairBackup& backup);

}  // namespace internal
}  // namespace pv
