#include "host/startup_probe.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>

namespace pv {
namespace {

constexpr int kSampleMs = 50;
constexpr int kQuietMs = 600;
// CPU used within one sample above which the process counts as busy: the
// loop turning and the timer itself stay far below it.
constexpr qint64 kBusyCpuNs = 5'000'000;

qint64 processCpuNs() {
  timespec spent{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
  return qint64(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
}

}  // namespace

StartupProbe::StartupProbe() { clock_.start(); }

bool StartupProbe::wanted() { return qEnvironmentVariableIntValue("PV_STARTUP_PROBE") == 1; }

void StartupProbe::firstFrame() {
  std::printf("first-frame %lld\n", static_cast<long long>(clock_.elapsed()));
  std::fflush(stdout);
  struct Sampling {
    qint64 lastCpu = processCpuNs();
    qint64 lastBusyMs = 0;
  };
  auto sampling = std::make_shared<Sampling>();
  sampling->lastBusyMs = clock_.elapsed();
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [this, timer, sampling] {
    const qint64 cpu = processCpuNs();
    const qint64 now = clock_.elapsed();
    if (cpu - sampling->lastCpu > kBusyCpuNs) sampling->lastBusyMs = now;
    sampling->lastCpu = cpu;
    if (now - sampling->lastBusyMs < kQuietMs) return;
    timer->stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("idle %lld %ld\n", static_cast<long long>(now - sampling->lastBusyMs), usage.ru_maxrss);
    std::fflush(stdout);
    QCoreApplication::quit();
  });
  timer->start(kSampleMs);
}

}  // namespace pv
