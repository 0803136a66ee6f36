// For a benchmark whose work answers through Qt's event loop (futures
// delivered on the calling thread, watch streams): waits that sleep in the
// loop until the awaited event arrives, and Google Benchmark's main with a
// QCoreApplication around it, written like BENCHMARK_MAIN();. The futures it
// waits for may finish on any thread.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFuture>
#include <QMetaObject>
#include <QTimer>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/future_watch.h"

namespace pv::bench {

// Sleeps in this thread's event loop until `done()` holds. `done` must come
// true through an event this loop delivers (a watch's result, a watched
// future): a flag set by another thread alone would not wake it.
template <class Done>
void turnUntil(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Until the events posted so far have been delivered: a marker posted now
// arrives after them.
inline void turnPastPostedEvents() {
  bool reached = false;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
  turnUntil([&reached] { return reached; });
}

// Until `ms` milliseconds have gone by, sleeping in the loop meanwhile: for
// what runs on the clock, as an animation does.
inline void turnFor(int ms) {
  bool elapsed = false;
  QTimer::singleShot(ms, QCoreApplication::instance(), [&elapsed] { elapsed = true; });
  turnUntil([&elapsed] { return elapsed; });
}

// The future's value, the event loop turning meanwhile so that work which
// answers through it can finish.
template <class T>
T waitFor(QFuture<T> future) {
  bool finished = false;
  whenFinished(future, [&finished](const QFuture<T>&) { finished = true; });
  turnUntil([&finished] { return finished; });
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

// Work to run at the end of main while the application object still lives:
// a benchmark's lasting fixture that holds Qt objects ends there.
inline std::vector<std::function<void()>>& endOfRunSteps() {
  static std::vector<std::function<void()>> steps;
  return steps;
}
inline void beforeApplicationEnds(std::function<void()> step) { endOfRunSteps().push_back(std::move(step)); }

// The run's one T, made at its first use and ended before the application.
template <class T>
T& lastingFixture() {
  static T* made = [] {
    auto* fixture = new T;
    beforeApplicationEnds([fixture] { delete fixture; });
    return fixture;
  }();
  return *made;
}

inline void runEndOfRunSteps() {
  auto& steps = endOfRunSteps();
  while (!steps.empty()) {
    std::function<void()> step = std::move(steps.back());
    steps.pop_back();
    step();
  }
}

// Google Benchmark's run, then the end-of-run steps; the application
// object must live around it.
inline int runBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  runEndOfRunSteps();
  return 0;
}

}  // namespace pv::bench

#define PV_BENCHMARK_MAIN_WITH_EVENT_LOOP()    \
  int main(int argc, char** argv) {            \
    QCoreApplication application(argc, argv);  \
    return pv::bench::runBenchmarks(argc, argv); \
  }                                            \
  int main(int, char**)
