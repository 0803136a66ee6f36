// For a benchmark whose work answers through Qt's event loop (futures
// delivered on the calling thread, watch streams): a wait that turns the loop,
// and Google Benchmark's main with a QCoreApplication around it, written like
// BENCHMARK_MAIN();. The futures it waits for may finish on any thread.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFuture>

#include <type_traits>

namespace pv::bench {

// The future's value, the event loop turning meanwhile so that work which
// answers through it can finish.
template <class T>
T waitFor(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  if constexpr (std::is_void_v<T>) {
    future.waitForFinished();
  } else {
    return future.result();
  }
}

}  // namespace pv::bench

#define PV_BENCHMARK_MAIN_WITH_EVENT_LOOP()                          \
  int main(int argc, char** argv) {                                  \
    QCoreApplication application(argc, argv);                        \
    benchmark::Initialize(&argc, argv);                              \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1; \
    benchmark::RunSpecifiedBenchmarks();                             \
    benchmark::Shutdown();                                           \
    return 0;                                                        \
  }                                                                  \
  int main(int, char**)
