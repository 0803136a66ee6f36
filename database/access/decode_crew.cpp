#include "database/access/decode_crew.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace pv {
namespace {

// A few: the reading thread keeps stepping, and the machine is shared.
int helperCount() { return std::clamp(QThread::idealThreadCount() - 1, 0, 3); }

QThreadPool& crewPool() {
  // Never destroyed: a helper may still be leaving at exit.
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool();
    made->setMaxThreadCount(std::max(helperCount(), 1));
    made->setObjectName(QStringLiteral("decode crew"));
    return made;
  }();
  return *pool;
}

}  // namespace

struct DecodeCrew::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> waiting;
  int running = 0;
  int helpers = 0;
  bool closed = false;

  // Runs jobs until none waits and the read is done.
  void help() {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closed || !waiting.empty(); });
      if (waiting.empty()) return;
      std::function<void()> job = std::move(waiting.front());
      waiting.pop_front();
      ++running;
      lock.unlock();
      job();
      lock.lock();
      --running;
      changed.notify_all();
    }
  }
};

DecodeCrew::DecodeCrew() : state_(std::make_shared<State>()) {}

DecodeCrew::~DecodeCrew() { finish(); }

void DecodeCrew::add(std::function<void()> job) {
  const int helpers = helperCount();
  std::unique_lock lock(state_->mutex);
  // Jobs waiting hold rows copied out: past a few, the reader lends a hand.
  if (state_->waiting.size() >= static_cast<std::size_t>(2 * helpers + 2)) {
    std::function<void()> oldest = std::move(state_->waiting.front());
    state_->waiting.pop_front();
    lock.unlock();
    oldest();
    lock.lock();
  }
  state_->waiting.push_back(std::move(job));
  const bool another = state_->helpers < helpers;
  if (another) ++state_->helpers;
  lock.unlock();
  state_->changed.notify_one();
  if (another) crewPool().start([state = state_] { state->help(); });
}

void DecodeCrew::finish() noexcept {
  std::unique_lock lock(state_->mutex);
  state_->closed = true;
  state_->changed.notify_all();
  while (!state_->waiting.empty()) {
    std::function<void()> job = std::move(state_->waiting.front());
    state_->waiting.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
  state_->changed.wait(lock, [&] { return state_->running == 0; });
}

}  // namespace pv
