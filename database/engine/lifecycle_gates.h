// The gates of one open database: open steps, background work, the first
// pull of this open and the import-stash cleanup, with the first steps of
// closing. Meant for the UI thread; registered tasks may complete on any
// thread, so the state is locked. Every time limit runs on the given Clock.
// The waits' futures finish on the thread that releases them: the one that
// completes a task, fires a signal or advances the clock.
#pragma once

#include <QFuture>

#include <functional>
#include <memory>

namespace pv {

class Clock;

class LifecycleGates {
 public:
  // `clock` must outlive the gates and every wait they start.
  explicit LifecycleGates(Clock& clock);
  ~LifecycleGates();
  LifecycleGates(const LifecycleGates&) = delete;
  LifecycleGates& operator=(const LifecycleGates&) = delete;

  // Registers a task until the returned call, which its owner makes once
  // when the task ends however it ended (the owner reports its failure), from
  // any thread; later calls do nothing. Taking a call rather than the task's
  // future keeps the gates from continuing a future another thread finishes.
  using Done = std::function<void()>;
  [[nodiscard]] Done addOpenStep();
  [[nodiscard]] bool openStepsPending() const;
  // The import-stash cleanup first, then the open steps for at most 60 s;
  // true when the database is still open.
  [[nodiscard]] QFuture<bool> waitForOpenSteps();

  // Work that close waits for (at most 15 s), registered as above.
  [[nodiscard]] Done addBackgroundWork();

  void markPulled();
  [[nodiscard]] bool hasPulledThisOpen() const;
  // Until the first pull or close, without limit; true only when pulled and
  // still open.
  [[nodiscard]] QFuture<bool> waitForFirstPull();

  void armImportStashCleanup();
  void importStashCleanupStarted();
  void importStashCleanupFinished();
  [[nodiscard]] bool importStashCleanupPending() const;
  [[nodiscard]] bool importStashCleanupHasStarted() const;
  // An armed cleanup that starts within 60 s is awaited to its end; true
  // when the database is still open.
  [[nodiscard]] QFuture<bool> waitForImportStashCleanup();

  [[nodiscard]] bool isClosed() const;
  // The closed flag, the closing signal (releasing first-pull waits), the
  // background work for at most 15 s, then the release of the stash gate;
  // `then` runs after that, once. Later calls only mark the database closed.
  void beginClose(std::function<void()> then);

 // Shared with the waits and task continuations, which may outlive the gates.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace pv
