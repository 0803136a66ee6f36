#include "database/engine/watch_hub.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <iterator>
#include <utility>

#include "database/engine/connection.h"

namespace pv {

namespace watch_detail {

void freeOffApplicationThread(std::function<void()> free) {
  const QCoreApplication* const application = QCoreApplication::instance();
  if (application == nullptr || QThread::currentThread() != application->thread()) {
    free();
    return;
  }
  QThreadPool::globalInstance()->start(std::move(free));
}

}  // namespace watch_detail

// Shared by the hub and its watchers: a watcher may outlive the hub (its
// subscription is held past the database), and then finds it ended.
struct WatchHub::Core {
  std::mutex mutex;
  bool ended = false;
  Runner runner;
  std::vector<std::weak_ptr<Watcher>> watchers;
};

WatchHub::WatchHub(Runner runner) : core_(std::make_shared<Core>()) { core_->runner = std::move(runner); }

WatchHub::~WatchHub() { endAll(); }

void WatchHub::tablesChanged(const std::set<QString>& tables) {
  std::vector<std::shared_ptr<Watcher>> told;
  {
    const std::lock_guard lock(core_->mutex);
    if (core_->ended) return;
    std::erase_if(core_->watchers, [&](const std::weak_ptr<Watcher>& entry) {
      std::shared_ptr<Watcher> watcher = entry.lock();
      if (!watcher || !watcher->live()) return true;
      if (watcher->reads(tables)) told.push_back(std::move(watcher));
      return false;
    });
  }
  for (const std::shared_ptr<Watcher>& watcher : told) watcher->noteChanged();
}

void WatchHub::endAll() {
  std::vector<std::weak_ptr<Watcher>> watchers;
  {
    const std::lock_guard lock(core_->mutex);
    core_->ended = true;
    core_->runner = nullptr;  // it refers to the database
    watchers.swap(core_->watchers);
  }
  for (const std::weak_ptr<Watcher>& entry : watchers) {
    if (const std::shared_ptr<Watcher> watcher = entry.lock()) watcher->end();
  }
}

Watcher::Watcher(std::shared_ptr<WatchHub::Core> core, std::set<QString> tables)
    : core_(std::move(core)), tables_(std::move(tables)), receiver_(new QObject) {}

// The last owner may be a fetch finishing on the worker; the receiver
// belongs to the subscriber's thread, so it goes there.
Watcher::~Watcher() { receiver_->deleteLater(); }

bool Watcher::reads(const std::set<QString>& tables) const {
  return std::any_of(tables.begin(), tables.end(), [this](const QString& table) { return tables_.contains(table); });
}

void Watcher::noteChanged() {
  if (!live()) return;
  {
    const std::lock_guard lock(fetchMutex_);
    if (fetching_) {
      dirty_ = true;  // one more fetch once this one is in
      return;
    }
    fetching_ = true;
  }
  fetch();
}

void Watcher::end() {
  if (ended_.exchange(true)) return;
  postToSubscriber([](Watcher& watcher) {
    if (!watcher.cancelled_) watcher.deliverDone();
  });
}

void Watcher::start() {
  bool registered = false;
  {
    const std::lock_guard lock(core_->mutex);
    if (!core_->ended) {
      core_->watchers.push_back(weak_from_this());
      registered = true;
    }
  }
  if (!registered) {
    end();
    return;
  }
  noteChanged();
}

void Watcher::fetch() {
  if (startFetch()) return;
  const std::lock_guard lock(fetchMutex_);
  fetching_ = false;
  dirty_ = false;
}

void Watcher::fetchSettled() {
  {
    const std::lock_guard lock(fetchMutex_);
    if (!dirty_ || !live()) {
      fetching_ = false;
      dirty_ = false;
      return;
    }
    dirty_ = false;
  }
  fetch();
}

Watcher::WrittenRows Watcher::takeWrittenRows(Connection& connection) {
  connection.followRows(rowTable_);
  const std::vector<Connection::WrittenRows> logged = connection.takeWrittenRows();
  if (!logged.empty()) {
    std::vector<std::shared_ptr<Watcher>> followers;
    {
      const std::lock_guard lock(core_->mutex);
      for (const std::weak_ptr<Watcher>& entry : core_->watchers) {
        std::shared_ptr<Watcher> watcher = entry.lock();
        if (watcher && !watcher->rowTable_.empty()) followers.push_back(std::move(watcher));
      }
    }
    for (const std::shared_ptr<Watcher>& follower : followers) {
      for (const Connection::WrittenRows& rows : logged) {
        if (rows.table != follower->rowTable_) continue;
        const std::lock_guard lock(follower->fetchMutex_);
        WrittenRows& mine = follower->written_;
        if (mine.all) continue;
        if (rows.all) {
          mine = WrittenRows{true, {}};
          continue;
        }
        std::vector<qint64> merged;
        merged.reserve(mine.ids.size() + rows.ids.size());
        std::set_union(mine.ids.begin(), mine.ids.end(), rows.ids.begin(), rows.ids.end(),
                       std::back_inserter(merged));
        if (merged.size() > Connection::kMaxWrittenRows) {
          mine = WrittenRows{true, {}};
        } else {
          mine.ids = std::move(merged);
        }
      }
    }
  }
  const std::lock_guard lock(fetchMutex_);
  return std::exchange(written_, {});
}

bool Watcher::runOnWorker(WatchHub::Task task, WatchHub::Settled settled) const {
  WatchHub::Runner runner;
  {
    const std::lock_guard lock(core_->mutex);
    if (core_->ended) return false;
    runner = core_->runner;
  }
  // Outside the lock: a task that runs at once must not find it held.
  runner(std::move(task), std::move(settled));
  return true;
}

void Watcher::postToSubscriber(std::function<void(Watcher&)> work) {
  QMetaObject::invokeMethod(
      receiver_,
      [self = weak_from_this(), work = std::move(work)] {
        if (const std::shared_ptr<Watcher> alive = self.lock()) work(*alive);
      },
      Qt::QueuedConnection);
}

}  // namespace pv
