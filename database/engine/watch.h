// A watch stream: a query over some tables of a document, re-run on the
// database worker after every committed transaction that wrote one of them
// and delivered on the subscriber's thread. A Watch itself is cold and cheap
// to copy; subscribe() starts it. Subscriptions follow the thread rule of
// WatchHub.
#pragma once

#include <QFuture>
#include <QString>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "database/engine/watch_hub.h"

namespace pv {

// What a subscription is told, always on the subscriber's thread. Any of
// them may be empty.
template <class T>
struct WatchHandlers {
  // The full result: first on subscribe, then whenever it differs from the
  // last one delivered.
  std::function<void(const T&)> value;
  // The query failed; the watch stays and fetches again on the next change.
  std::function<void(const std::exception_ptr&)> error;
  // The document closed; nothing follows.
  std::function<void()> done;
};

// The same, told each result as the watch holds it: shared and immutable,
// never null, no copy made for the subscriber.
template <class T>
struct SharedWatchHandlers {
  std::function<void(const std::shared_ptr<const T>&)> value;
  std::function<void(const std::exception_ptr&)> error;
  std::function<void()> done;
};

// A query that can make its next result from the last one and the rows of
// one table written since: for long lists where one edit would otherwise
// read every row again. Each subscription has its own, used on the worker
// only, one call at a time.
template <class T>
class RowsQuery {
 public:
  virtual ~RowsQuery() = default;
  // The table whose written rows update() is given (its SQL name).
  [[nodiscard]] virtual std::string rowTable() const = 0;
  // The whole result, read afresh.
  [[nodiscard]] virtual T whole(Connection& connection) = 0;
  // The result after the rows `written` (ascending row ids) changed, made
  // from `last`, the previous result of whole() or update(). Empty when it
  // equals `last`. It must equal what whole() would give; where it cannot
  // tell, it reads the whole result (and compares it with `last`).
  [[nodiscard]] virtual std::optional<T> update(Connection& connection, const T& last,
                                                const std::vector<qint64>& written) = 0;
};

namespace watch_detail {

// Runs `free` on a pool thread when called on the application's thread,
// else at once.
void freeOffApplicationThread(std::function<void()> free);

// From this many rows on, a result is freed off the application's thread:
// the last holder may let go of it there, and freeing 100,000 rows would
// hold that thread for longer than a frame.
inline constexpr std::size_t kLongResult = 4096;

template <class T>
std::shared_ptr<const T> sharedResult(T result) {
  if constexpr (requires(const T& held) { held.size(); }) {
    if (result.size() >= kLongResult) {
      return std::shared_ptr<const T>(new const T(std::move(result)), [](const T* held) {
        freeOffApplicationThread([held] { delete held; });
      });
    }
  }
  return std::make_shared<const T>(std::move(result));
}

template <class T>
SharedWatchHandlers<T> sharedHandlers(WatchHandlers<T> plain) {
  std::function<void(const std::shared_ptr<const T>&)> value;
  if (plain.value) {
    value = [told = std::move(plain.value)](const std::shared_ptr<const T>& result) { told(*result); };
  }
  return {std::move(value), std::move(plain.error), std::move(plain.done)};
}

template <class T>
class TypedWatcher final : public Watcher {
 public:
  using Query = std::function<T(Connection&)>;

  TypedWatcher(std::shared_ptr<WatchHub::Core> core, std::set<QString> tables, std::shared_ptr<const Query> query,
               std::unique_ptr<RowsQuery<T>> rows, SharedWatchHandlers<T> handlers)
      : Watcher(std::move(core), std::move(tables)),
        query_(std::move(query)),
        rows_(std::move(rows)),
        handlers_(std::move(handlers)) {
    if (rows_) followRowsOf(rows_->rowTable());
  }

  static std::shared_ptr<Watcher> started(std::shared_ptr<TypedWatcher> watcher) {
    watcher->start();
    return watcher;
  }

 private:
  // The query, the comparison with the last result and the copy into a
  // shared result all run on the worker; the subscriber's thread only
  // receives a result that changed.
  bool startFetch() override {
    const std::weak_ptr<TypedWatcher> self = std::static_pointer_cast<TypedWatcher>(shared_from_this());
    return runOnWorker(
        [self](Connection& connection) {
          const std::shared_ptr<TypedWatcher> alive = self.lock();
          if (alive && alive->live()) alive->fetchOnWorker(connection);
        },
        [self](const std::exception_ptr& failure) {
          const std::shared_ptr<TypedWatcher> alive = self.lock();
          if (!alive) return;
          if (failure) {
            // After an error the next result is news even when it equals the
            // one before: the subscriber last saw a failure.
            alive->workerLast_.reset();
            alive->postToSubscriber([failure](Watcher& watcher) {
              static_cast<TypedWatcher&>(watcher).settle(nullptr, failure);
            });
          }
          alive->fetchSettled();
        });
  }

  // Worker only; fetches of one watcher never overlap.
  void fetchOnWorker(Connection& connection) {
    if (rows_) {
      const WrittenRows written = takeWrittenRows(connection);
      if (workerLast_ && !written.all) {
        std::optional<T> next = rows_->update(connection, *workerLast_, written.ids);
        if (next) send(std::move(*next));
        return;
      }
      T result = rows_->whole(connection);
      if (workerLast_ && *workerLast_ == result) return;
      send(std::move(result));
      return;
    }
    T result = (*query_)(connection);
    if (workerLast_ && *workerLast_ == result) return;
    send(std::move(result));
  }

  void send(T result) {
    std::shared_ptr<const T> sent = sharedResult(std::move(result));
    postToSubscriber([sent](Watcher& watcher) { static_cast<TypedWatcher&>(watcher).settle(sent, nullptr); });
    // The list before goes only once the new one is on its way.
    workerLast_.swap(sent);
  }

  void settle(const std::shared_ptr<const T>& result, const std::exception_ptr& failure) {
    if (!live()) return;  // cancelled or closed while in flight
    if (failure) {
      if (handlers_.error) handlers_.error(failure);
    } else if (result && handlers_.value) {
      handlers_.value(result);
    }
  }

  void deliverDone() override {
    if (handlers_.done) handlers_.done();
  }

  std::shared_ptr<const Query> query_;
  std::unique_ptr<RowsQuery<T>> rows_;  // worker only
  SharedWatchHandlers<T> handlers_;
  // Worker only: the last result sent to the subscriber.
  std::shared_ptr<const T> workerLast_;
};

}  // namespace watch_detail

template <class T>
class Watch {
 public:
  static_assert(std::equality_comparable<T>, "a watched result is compared with the last one delivered");

  using RowsQueryMaker = std::function<std::unique_ptr<RowsQuery<T>>()>;

  Watch(std::shared_ptr<WatchHub::Core> core, std::set<QString> tables, std::function<T(Connection&)> query)
      : core_(std::move(core)),
        tables_(std::move(tables)),
        query_(std::make_shared<const std::function<T(Connection&)>>(std::move(query))) {}
  // Each subscription refetches through its own query from `makeRows`.
  Watch(std::shared_ptr<WatchHub::Core> core, std::set<QString> tables, RowsQueryMaker makeRows)
      : core_(std::move(core)), tables_(std::move(tables)), makeRows_(std::move(makeRows)) {}

  [[nodiscard]] const std::set<QString>& tables() const noexcept { return tables_; }

  // Runs the query now and after every change; keep the subscription for as
  // long as the results are wanted.
  [[nodiscard]] WatchSubscription subscribe(WatchHandlers<T> handlers) const {
    return subscribeShared(watch_detail::sharedHandlers(std::move(handlers)));
  }
  [[nodiscard]] WatchSubscription subscribeShared(SharedWatchHandlers<T> handlers) const {
    return WatchSubscription(watch_detail::TypedWatcher<T>::started(std::make_shared<watch_detail::TypedWatcher<T>>(
        core_, tables_, query_, makeRows_ ? makeRows_() : nullptr, std::move(handlers))));
  }

 private:
  std::shared_ptr<WatchHub::Core> core_;
  std::set<QString> tables_;
  std::shared_ptr<const std::function<T(Connection&)>> query_;
  RowsQueryMaker makeRows_;
};

template <class T>
Watch<T> WatchHub::watch(std::set<QString> tables, std::function<T(Connection&)> query) const {
  return Watch<T>(core_, std::move(tables), std::move(query));
}

template <class T>
Watch<T> WatchHub::watchRows(std::set<QString> tables, std::function<std::unique_ptr<RowsQuery<T>>()> makeRows) const {
  return Watch<T>(core_, std::move(tables), std::move(makeRows));
}

}  // namespace pv
