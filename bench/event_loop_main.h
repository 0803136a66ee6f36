// The main of a benchmark whose work answers through Qt's event loop (futures
// delivered on the calling thread, watch streams): Google Benchmark's main
// with a QCoreApplication around it. Written like BENCHMARK_MAIN();.
#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>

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
