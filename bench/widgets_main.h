// Google Benchmark's main for benchmarks of screens: a QApplication on the
// offscreen platform (unless one is named), written like BENCHMARK_MAIN();.
#pragma once

#include <QApplication>

#include "bench/event_loop_main.h"

#define PV_BENCHMARK_MAIN_WITH_WIDGETS()                                                     \
  int main(int argc, char** argv) {                                                          \
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication application(argc, argv);                                                    \
    return pv::bench::runBenchmarks(argc, argv);                                             \
  }                                                                                          \
  int main(int, char**)
