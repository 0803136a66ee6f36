#include "host/startup_probe.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace pv {
namespace {

constexpr int kSampleMs = 50;
constexpr int kQuietMs = 600;
// A visit is timed finer: its busy part is what is measured.
constexpr int kVisitSampleMs = 10;
constexpr int kVisitQuietMs = 400;
// CPU used within one sample above which the process counts as busy: the
// loop turning and the timer itself stay far below it.
constexpr qint64 kBusyCpuNs = 5'000'000;
constexpr qint64 kVisitBusyCpuNs = 2'000'000;

qint64 processCpuNs() {
  timespec spent{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
  return qint64(spent.tv_sec) * 1'000'000'000 + spent.tv_nsec;
}

long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long currentRssKiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// Calls `quiet` with the ms from `startMs` to the end of the last busy
// sample once the process has been quiet for `quietMs`.
void whenQuiet(const QElapsedTimer& clock, qint64 startMs, qint64 startCpu, int sampleMs, int quietMs, qint64 busyNs,
               std::function<void(qint64 busyMs, qint64 quietMs, qint64 cpuMs)> quiet) {
  struct Sampling {
    qint64 firstCpu = 0;
    qint64 lastCpu = processCpuNs();
    qint64 lastBusyMs = 0;
    qint64 cpuToLastBusy = 0;
  };
  auto sampling = std::make_shared<Sampling>();
  // What the caller did before, synchronously, counts as busy.
  sampling->lastBusyMs = clock.elapsed();
  sampling->firstCpu = startCpu;
  sampling->cpuToLastBusy = sampling->lastCpu - startCpu;
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, timer, [&clock, timer, sampling, startMs, quietMs, busyNs, quiet] {
    const qint64 cpu = processCpuNs();
    const qint64 now = clock.elapsed();
    if (cpu - sampling->lastCpu > busyNs) {
      sampling->lastBusyMs = now;
      sampling->cpuToLastBusy = cpu - sampling->firstCpu;
    }
    sampling->lastCpu = cpu;
    if (now - sampling->lastBusyMs < quietMs) return;
    timer->stop();
    timer->deleteLater();
    quiet(sampling->lastBusyMs - startMs, now - sampling->lastBusyMs, sampling->cpuToLastBusy / 1'000'000);
  });
  timer->start(sampleMs);
}

}  // namespace

StartupProbe::StartupProbe() { clock_.start(); }

bool StartupProbe::wanted() { return qEnvironmentVariableIntValue("PV_STARTUP_PROBE") >= 1; }

bool StartupProbe::wantsVisits() { return qEnvironmentVariableIntValue("PV_STARTUP_PROBE") == 2; }

void StartupProbe::firstFrame(std::vector<Visit> visits) {
  std::printf("first-frame %lld\n", static_cast<long long>(clock_.elapsed()));
  std::fflush(stdout);
  visits_ = std::move(visits);
  whenQuiet(clock_, clock_.elapsed(), processCpuNs(), kSampleMs, kQuietMs, kBusyCpuNs, [this](qint64, qint64 quietMs, qint64) {
    std::printf("idle %lld %ld\n", static_cast<long long>(quietMs), peakRssKiB());
    std::fflush(stdout);
    visitNext();
  });
}

void StartupProbe::visitNext() {
  if (next_ >= visits_.size()) {
    if (!visits_.empty()) {
      std::printf("visits-done %ld %ld\n", peakRssKiB(), currentRssKiB());
      std::fflush(stdout);
    }
    QCoreApplication::quit();
    return;
  }
  const Visit& visit = visits_[next_++];
  const qint64 start = clock_.elapsed();
  const qint64 startCpu = processCpuNs();
  visit.go();
  whenQuiet(clock_, start, startCpu, kVisitSampleMs, kVisitQuietMs, kVisitBusyCpuNs,
            [this, name = visit.name](qint64 busyMs, qint64, qint64 cpuMs) {
              std::printf("visit %s %lld %lld %ld\n", qPrintable(name), static_cast<long long>(busyMs),
                          static_cast<long long>(cpuMs), currentRssKiB());
              std::fflush(stdout);
              visitNext();
            });
}

}  // namespace pv
