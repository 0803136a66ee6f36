// The watch streams of one open document. The hub hears, on the database
// worker, which tables each committed transaction wrote, and tells the
// watchers that read them; each watcher re-runs its query on the worker
// right away and only a changed result crosses to the thread that
// subscribed, through that thread's Qt event loop. tablesChanged() and
// endAll() may be called from any thread;
// subscriptions are made, used and dropped on one thread with an event loop,
// never from inside a database task.
#pragma once

#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QObject;

namespace pv {

class Connection;
template <class T>
class Watch;
template <class T>
class RowsQuery;

class WatchHub {
 public:
  using Task = std::function<void(Connection&)>;
  // Takes a task's outcome (its failure, or none) on the thread that ran it,
  // at the end of the task.
  using Settled = std::function<void(const std::exception_ptr&)>;
  // Runs a task on the document's worker and then `settled`, which the
  // worker runs at the end of the task: nothing continues a worker's future.
  using Runner = std::function<void(Task, Settled)>;

  explicit WatchHub(Runner runner);
  // Ends every watch, as endAll() does.
  ~WatchHub();
  WatchHub(const WatchHub&) = delete;
  WatchHub& operator=(const WatchHub&) = delete;

  // A cold watch over `tables` (their SQL names): nothing runs until it is
  // subscribed. `query` runs on the worker and must not write.
  template <class T>
  [[nodiscard]] Watch<T> watch(std::set<QString> tables, std::function<T(Connection&)> query) const;
  // The same, each subscription refetching through its own RowsQuery, told
  // the rows of its table written since its last fetch.
  template <class T>
  [[nodiscard]] Watch<T> watchRows(std::set<QString> tables,
                                   std::function<std::unique_ptr<RowsQuery<T>>()> makeRows) const;

  // The tables one committed transaction wrote.
  void tablesChanged(const std::set<QString>& tables);
  // Every watch ends with its done event and drops results still in flight;
  // watches subscribed later end at once without running their query.
  void endAll();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// One subscription as the hub sees it: which tables it reads and whether a
// fetch is in flight. The fetching itself is the typed part (watch.h).
class Watcher : public std::enable_shared_from_this<Watcher> {
 public:
  virtual ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  [[nodiscard]] bool reads(const std::set<QString>& tables) const;
  // Any thread: one of its tables changed. Starts a fetch on the worker, or,
  // while one is in flight, asks for one more after it.
  void noteChanged();
  // Any thread: the document closed. Posts the done event once.
  void end();
  // Subscriber's thread: nothing is delivered from now on.
  void cancel() noexcept { cancelled_ = true; }

 protected:
  Watcher(std::shared_ptr<WatchHub::Core> core, std::set<QString> tables);

  // Subscriber's thread: the first fetch, or the done event when the hub has
  // already ended.
  void start();
  // Worker, at the end of a fetch: fetches again when a change came in
  // meanwhile. One fetch at a time, so results leave in the order fetched.
  void fetchSettled();
  [[nodiscard]] bool live() const noexcept { return !cancelled_ && !ended_; }
  // Runs `task` on the worker unless the hub has ended.
  [[nodiscard]] bool runOnWorker(WatchHub::Task task, WatchHub::Settled settled) const;
  // Any thread: runs `work` on the subscriber's thread, unless this watcher
  // is gone by then.
  void postToSubscriber(std::function<void(Watcher&)> work);

  // The rows of the followed table written since the last take.
  struct WrittenRows {
    bool all = false;           // too many to list, or not known
    std::vector<qint64> ids;    // ascending, each once
  };
  // Worker, before a fetch of a watcher that follows the rows of one table:
  // hands every such watcher of the hub what the connection logged, then
  // takes this one's. Each fetch so learns every row written since its last.
  [[nodiscard]] WrittenRows takeWrittenRows(Connection& connection);
  [[nodiscard]] const std::string& rowTable() const noexcept { return rowTable_; }
  void followRowsOf(std::string table) { rowTable_ = std::move(table); }

  // Any thread: posts one run of the query to the worker; false when the hub
  // has ended.
  virtual bool startFetch() = 0;
  virtual void deliverDone() = 0;

 private:
  void fetch();

  std::shared_ptr<WatchHub::Core> core_;
  const std::set<QString> tables_;
  // Lives on the subscriber's thread; queued calls to it run there.
  QObject* receiver_;
  std::atomic<bool> cancelled_ = false;
  std::atomic<bool> ended_ = false;
  std::mutex fetchMutex_;
  bool fetching_ = false;  // guarded by fetchMutex_
  bool dirty_ = false;     // guarded by fetchMutex_
  // Set before the first fetch, then only read.
  std::string rowTable_;
  WrittenRows written_;  // guarded by fetchMutex_

  friend class WatchHub;
};

// Owns one subscription: destroying it (on the thread that subscribed)
// cancels the watch and drops results still in flight.
class WatchSubscription {
 public:
  WatchSubscription() = default;
  explicit WatchSubscription(std::shared_ptr<Watcher> watcher) noexcept : watcher_(std::move(watcher)) {}
  WatchSubscription(WatchSubscription&& other) noexcept = default;
  WatchSubscription& operator=(WatchSubscription&& other) noexcept {
    if (this != &other) {
      cancel();
      watcher_ = std::move(other.watcher_);
    }
    return *this;
  }
  WatchSubscription(const WatchSubscription&) = delete;
  WatchSubscription& operator=(const WatchSubscription&) = delete;
  ~WatchSubscription() { cancel(); }

 private:
  void cancel() noexcept {
    if (watcher_) watcher_->cancel();
    watcher_.reset();
  }

  std::shared_ptr<Watcher> watcher_;
};

}  // namespace pv
