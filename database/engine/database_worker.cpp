#include "database/engine/database_worker.h"

#include <atomic>
#include <optional>

#include "database/engine/state_error.h"

namespace pv {
namespace {

std::atomic<std::size_t> liveWorkers{0};
std::atomic<std::size_t> queuedJobs{0};
std::atomic<std::size_t> finishedJobs{0};

}  // namespace

DatabaseWorker::DatabaseWorker(Opener opener, Closer closer)
    : opener_(std::move(opener)),
      closer_(std::move(closer)),
      closed_(std::make_shared<QPromise<void>>()), closedFuture_(closed_->future()) {
  closed_->start();
  liveWorkers.fetch_add(1);
}

DatabaseWorker::~DatabaseWorker() {
  close();
  if (thread_.joinable()) thread_.join();
  liveWorkers.fetch_sub(1);
}

std::size_t DatabaseWorker::liveCount() noexcept { return liveWorkers.load(); }
std::size_t DatabaseWorker::queuedCount() noexcept { return queuedJobs.load(); }
std::size_t DatabaseWorker::finishedCount() noexcept { return finishedJobs.load(); }

bool DatabaseWorker::onWorkerThread() const {
  const std::lock_guard lock(mutex_);
  return thread_.joinable() && std::this_thread::get_id() == workerId_;
}

void DatabaseWorker::enqueue(Job job, bool behind) {
  if (!behind && onWorkerThread()) {
    job(connection_, openFailure_);
    return;
  }
  {
    std::unique_lock lock(mutex_);
    if (!closing_) {
      queuedJobs.fetch_add(1);
      queue_.push_back(std::move(job));
      if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
        workerId_ = thread_.get_id();
      }
      lock.unlock();
      wake_.notify_one();
      return;
    }
  }
  job(nullptr, std::make_exception_ptr(DatabaseClosedError()));
}

QFuture<void> DatabaseWorker::close() {
  bool started = false;
  {
    const std::lock_guard lock(mutex_);
    if (closing_) return closedFuture_;
    closing_ = true;
    started = thread_.joinable();
  }
  if (started) {
    wake_.notify_one();
  } else {
    finishClosed();  // never opened: nothing to close
  }
  return closedFuture_;
}

void DatabaseWorker::whenClosed(std::function<void()> then) {
  {
    const std::lock_guard lock(mutex_);
    if (!ended_) {
      whenClosed_.push_back(std::move(then));
      return;
    }
  }
  then();
}

void DatabaseWorker::finishClosed() {
  closed_->finish();
  std::vector<std::function<void()>> waiting;
  {
    const std::lock_guard lock(mutex_);
    ended_ = true;
    waiting.swap(whenClosed_);
  }
  for (const std::function<void()>& then : waiting) then();
}

void DatabaseWorker::run() {
  std::optional<Connection> connection;
  try {
    connection.emplace(opener_());
    connection_ = &*connection;
  } catch (...) {
    openFailure_ = std::current_exception();
  }
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !queue_.empty() || closing_; });
      if (queue_.empty()) break;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    job(connection_, openFailure_);
    finishedJobs.fetch_add(1);
  }
  connection_ = nullptr;
  if (connection.has_value() && closer_) closer_(*connection);
  connection.reset();
  finishClosed();
}

}  // namespace pv
