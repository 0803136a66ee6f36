// The one background thread of an open document: it opens the document's
// connection before its first task and then runs every posted task on that
// connection, one at a time, in the order posted. Nothing else touches the
// connection. post() and close() may be called from any thread. Its futures
// finish on the worker thread (or at once on the caller's once closed).
#pragma once

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "database/engine/connection.h"

namespace pv {

class DatabaseWorker {
 public:
  // Runs on the worker thread, once, when the first task is posted; when it
  // throws, that task and every later one fail with its exception.
  using Opener = std::function<Connection()>;
  // Runs on the worker thread after the last task, just before an opened
  // connection closes. Must not throw.
  using Closer = std::function<void(Connection&)>;

  explicit DatabaseWorker(Opener opener, Closer closer = {});
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;
  // Closes (see close()) and joins the thread.
  ~DatabaseWorker();

  // The future carries the task's result or its exception. A task posted
  // from a task of this worker runs at once, inside the task that posted it
  // (so waiting on it cannot deadlock and it joins an open transaction).
  // After close() every task fails with DatabaseClosedError.
  template <class T>
  [[nodiscard]] QFuture<T> post(std::function<T(Connection&)> task);
  // As above, and `after` takes the finished future on the thread that
  // finished it (the worker, or the caller once closed), right after it
  // finished: the engine's way to go on from a task without continuing its
  // future. Must not throw.
  template <class T>
  using After = std::function<void(const QFuture<T>&)>;
  template <class T>
  [[nodiscard]] QFuture<T> post(std::function<T(Connection&)> task, After<T> after);
  // As post() with `after`, but always queued, even from a task of this
  // worker: it runs after every task posted before it (a watch's re-fetch
  // waits for the writes already queued, so a burst folds into one).
  template <class T>
  [[nodiscard]] QFuture<T> postBehind(std::function<T(Connection&)> task, After<T> after);

  // Lets the tasks posted so far run, closes the connection and ends the
  // thread; the future finishes then. Later calls return the same future.
  QFuture<void> close();
  // `then` runs once the worker has closed: on the worker thread right after
  // close()'s future finished, or at once on the caller's if it already has.
  // Nothing waits, so a pool thread that closes a document never needs
  // another one to hear of it. Must not throw.
  void whenClosed(std::function<void()> then);

  // True on the worker thread while it runs tasks.
  [[nodiscard]] bool onWorkerThread() const;

  // The workers of this process not yet destroyed, each counted until its
  // thread has been joined. Any thread.
  [[nodiscard]] static std::size_t liveCount() noexcept;
  // How many tasks this process's workers have queued so far (a task run at
  // once inside another is not counted): a caller that saw the count stay
  // put while its own task ran behind all of them knows none came since.
  // Any thread.
  [[nodiscard]] static std::size_t queuedCount() noexcept;
  // How many of those tasks have run to their end, their futures finished.
  // Read it before queuedCount(): when it is not below that count, every
  // task queued so far has finished. Any thread.
  [[nodiscard]] static std::size_t finishedCount() noexcept;

 private:
  using Job = std::function<void(Connection*, const std::exception_ptr&)>;

  template <class T>
  static Job jobOf(std::shared_ptr<QPromise<T>> promise, std::function<T(Connection&)> task, After<T> after);
  void enqueue(Job job, bool behind = false);
  void run();
  void finishClosed();

  Opener opener_;
  Closer closer_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool closing_ = false;
  std::thread::id workerId_;
  std::thread thread_;
  std::shared_ptr<QPromise<void>> closed_;
  QFuture<void> closedFuture_;
  bool ended_ = false;
  std::vector<std::function<void()>> whenClosed_;
  // Worker thread only: the open connection, or why it did not open.
  Connection* connection_ = nullptr;
  std::exception_ptr openFailure_;
};

template <class T>
QFuture<T> DatabaseWorker::post(std::function<T(Connection&)> task) {
  return post<T>(std::move(task), After<T>());
}

template <class T>
DatabaseWorker::Job DatabaseWorker::jobOf(std::shared_ptr<QPromise<T>> promise, std::function<T(Connection&)> task,
                                          After<T> after) {
  return [promise = std::move(promise), task = std::move(task), after = std::move(after)](
             Connection* connection, const std::exception_ptr& failure) {
    try {
      if (failure) std::rethrow_exception(failure);
      if constexpr (std::is_void_v<T>) {
        task(*connection);
      } else {
        promise->addResult(task(*connection));
      }
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
    if (after) after(promise->future());
  };
}

template <class T>
QFuture<T> DatabaseWorker::post(std::function<T(Connection&)> task, After<T> after) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  enqueue(jobOf<T>(promise, std::move(task), std::move(after)));
  return future;
}

template <class T>
QFuture<T> DatabaseWorker::postBehind(std::function<T(Connection&)> task, After<T> after) {
  auto promise = std::make_shared<QPromise<T>>();
  QFuture<T> future = promise->future();
  promise->start();
  enqueue(jobOf<T>(promise, std::move(task), std::move(after)), true);
  return future;
}

}  // namespace pv
