#include "database/engine/lifecycle_gates.h"

#include <QDateTime>
#include <QPromise>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "database/engine/one_shot_signal.h"

namespace pv {
namespace {

using std::chrono::milliseconds;
using Signals = std::vector<std::shared_ptr<OneShotSignal>>;
using Tasks = std::map<quint64, std::shared_ptr<OneShotSignal>>;

constexpr milliseconds kOpenStepsLimit{60'000};
constexpr milliseconds kStashStartLimit{60'000};
constexpr milliseconds kCloseLimit{15'000};

// Calls `done(true)` once `needed` of `waitOn` have fired, or `done(false)`
// when `limit` passes first; exactly once either way.
void awaitSignals(Clock& clock, const Signals& waitOn, std::size_t needed, std::optional<milliseconds> limit,
                  std::function<void(bool)> done) {
  if (waitOn.empty() || needed == 0) {
    done(true);
    return;
  }
  struct Wait {
    std::mutex mutex;
    std::size_t left = 0;
    std::function<void(bool)> done;
    std::unique_ptr<Timer> timer;
  };
  auto wait = std::make_shared<Wait>();
  wait->left = needed;
  wait->done = std::move(done);
  const auto finish = [](Wait& w, bool completed) {
    std::function<void(bool)> callback;
    {
      const std::lock_guard lock(w.mutex);
      if (!w.done) return;
      callback = std::move(w.done);
      w.done = nullptr;
      if (w.timer) w.timer->cancel();
    }
    callback(completed);
  };
  if (limit.has_value()) {
    auto timer = clock.startTimer(*limit, [weak = std::weak_ptr<Wait>(wait), finish] {
      if (const auto w = weak.lock()) finish(*w, false);
    });
    const std::lock_guard lock(wait->mutex);
    wait->timer = std::move(timer);
  }
  for (const auto& signal : waitOn) {
    signal->onFired([wait, finish] {
      bool complete = false;
      {
        const std::lock_guard lock(wait->mutex);
        complete = wait->left > 0 && --wait->left == 0;
      }
      if (complete) finish(*wait, true);
    });
  }
}

std::function<void(bool)> resolver(const std::shared_ptr<QPromise<bool>>& promise) {
  return [promise](bool value) {
    promise->addResult(value);
    promise->finish();
  };
}

std::shared_ptr<QPromise<bool>> startedPromise() {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  return promise;
}

}  // namespace

struct LifecycleGates::State {
  explicit State(Clock& c) : clock(c) {}

  Clock& clock;
  mutable std::mutex mutex;
  quint64 nextTask = 0;
  Tasks openSteps;
  Tasks backgroundWork;
  OneShotSignal firstPull;
  OneShotSignal closing;
  std::shared_ptr<OneShotSignal> stashStarted;
  std::shared_ptr<OneShotSignal> stashFinished;
  bool closed = false;
  bool closeBegun = false;

  [[nodiscard]] bool isOpen() const {
    const std::lock_guard lock(mutex);
    return !closed;
  }

  // Fires the started signal, then the finished one, of an armed gate.
  void finishStashCleanup() {
    std::shared_ptr<OneShotSignal> started;
    std::shared_ptr<OneShotSignal> finished;
    {
      const std::lock_guard lock(mutex);
      started = stashStarted;
      finished = stashFinished;
    }
    if (started) started->fire();
    if (finished) finished->fire();
  }

  [[nodiscard]] Signals snapshot(const Tasks& tasks) const {
    const std::lock_guard lock(mutex);
    Signals out;
    for (const auto& [id, signal] : tasks) out.push_back(signal);
    return out;
  }
};

LifecycleGates::LifecycleGates(Clock& clock) : state_(std::make_shared<State>(clock)) {}

LifecycleGates::~LifecycleGates() = default;

namespace {

LifecycleGates::Done track(const std::shared_ptr<LifecycleGates::State>& state,
                           Tasks LifecycleGates::State::* tasks) {
  auto done = std::make_shared<OneShotSignal>();
  quint64 id = 0;
  {
    const std::lock_guard lock(state->mutex);
    id = state->nextTask++;
    ((*state).*tasks).emplace(id, done);
  }
  const auto complete = [weak = std::weak_ptr<LifecycleGates::State>(state), tasks, id, done] {
    if (const auto s = weak.lock()) {
      const std::lock_guard lock(s->mutex);
      ((*s).*tasks).erase(id);
    }
    done->fire();
  };
  return complete;  // the signal fires once, the erase is harmless twice
}

}  // namespace

LifecycleGates::Done LifecycleGates::addOpenStep() { return track(state_, &State::openSteps); }

bool LifecycleGates::openStepsPending() const {
  const std::lock_guard lock(state_->mutex);
  return !state_->openSteps.empty();
}

namespace {

// One pass of the open-steps wait: the steps registered now, for what is left
// of the limit; steps added meanwhile are taken up by the next pass.
void awaitOpenSteps(const std::shared_ptr<LifecycleGates::State>& state, const QDateTime& deadline,
                    std::function<void(bool)> done) {
  const Signals steps = state->snapshot(state->openSteps);
  if (steps.empty() || !state->isOpen()) {
    done(state->isOpen());
    return;
  }
  const qint64 remaining = state->clock.now().msecsTo(deadline);
  if (remaining <= 0) {
    done(state->isOpen());
    return;
  }
  awaitSignals(state->clock, steps, steps.size(), milliseconds(remaining),
               [state, deadline, done = std::move(done)](bool completed) {
                 if (!completed) {
                   done(state->isOpen());
                   return;
                 }
                 awaitOpenSteps(state, deadline, done);
               });
}

void awaitStashCleanup(const std::shared_ptr<LifecycleGates::State>& state, std::function<void(bool)> done) {
  std::shared_ptr<OneShotSignal> started;
  std::shared_ptr<OneShotSignal> finished;
  {
    const std::lock_guard lock(state->mutex);
    started = state->stashStarted;
    finished = state->stashFinished;
  }
  if (!started || !finished || finished->fired()) {
    done(state->isOpen());
    return;
  }
  awaitSignals(state->clock, {started, finished}, 1, kStashStartLimit,
               [state, finished, done = std::move(done)](bool begun) {
                 if (!begun) {
                   done(state->isOpen());
                   return;
                 }
                 awaitSignals(state->clock, {finished}, 1, std::nullopt,
                              [state, done](bool) { done(state->isOpen()); });
               });
}

}  // namespace

QFuture<bool> LifecycleGates::waitForOpenSteps() {
  auto promise = startedPromise();
  const auto state = state_;
  awaitStashCleanup(state, [state, resolve = resolver(promise)](bool open) {
    if (!open) {
      resolve(false);
      return;
    }
    awaitOpenSteps(state, state->clock.now().addMSecs(kOpenStepsLimit.count()), resolve);
  });
  return promise->future();
}

LifecycleGates::Done LifecycleGates::addBackgroundWork() { return track(state_, &State::backgroundWork); }

void LifecycleGates::markPulled() { state_->firstPull.fire(); }

bool LifecycleGates::hasPulledThisOpen() const { return state_->firstPull.fired(); }

QFuture<bool> LifecycleGates::waitForFirstPull() {
  auto promise = startedPromise();
  const auto state = state_;
  // Non-owning views of the two member waitOn, alive as long as `state`.
  const std::shared_ptr<OneShotSignal> pulled(state, &state->firstPull);
  const std::shared_ptr<OneShotSignal> closing(state, &state->closing);
  awaitSignals(state->clock, {pulled, closing}, 1, std::nullopt, [state, resolve = resolver(promise)](bool) {
    resolve(state->firstPull.fired() && state->isOpen());
  });
  return promise->future();
}

void LifecycleGates::armImportStashCleanup() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->stashFinished) state_->stashFinished = std::make_shared<OneShotSignal>();
  if (!state_->stashStarted) state_->stashStarted = std::make_shared<OneShotSignal>();
}

void LifecycleGates::importStashCleanupStarted() {
  std::shared_ptr<OneShotSignal> started;
  {
    const std::lock_guard lock(state_->mutex);
    started = state_->stashStarted;
  }
  if (started) started->fire();
}

void LifecycleGates::importStashCleanupFinished() { state_->finishStashCleanup(); }

bool LifecycleGates::importStashCleanupPending() const {
  const std::lock_guard lock(state_->mutex);
  return state_->stashFinished && !state_->stashFinished->fired();
}

bool LifecycleGates::importStashCleanupHasStarted() const {
  const std::lock_guard lock(state_->mutex);
  return state_->stashStarted && state_->stashStarted->fired();
}

QFuture<bool> LifecycleGates::waitForImportStashCleanup() {
  auto promise = startedPromise();
  awaitStashCleanup(state_, resolver(promise));
  return promise->future();
}

bool LifecycleGates::isClosed() const { return !state_->isOpen(); }

void LifecycleGates::beginClose(std::function<void()> then) {
  {
    const std::lock_guard lock(state_->mutex);
    state_->closed = true;
    if (state_->closeBegun) return;
    state_->closeBegun = true;
  }
  state_->closing.fire();
  const auto state = state_;
  // Tasks still running after the limit keep running; their later
  // statements fail because the connection is closed.
  const Signals work = state->snapshot(state->backgroundWork);
  awaitSignals(state->clock, work, work.size(), kCloseLimit, [state, then = std::move(then)](bool) {
    state->finishStashCleanup();
    then();
  });
}

}  // namespace pv
