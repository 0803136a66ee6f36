#include "host/startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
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

// Notes when paints of `page` or anything inside it end: the paint pass of
// a window delivers every widget's paint event, then returns to the loop,
// where a posted call reads the clock.
class PaintWatch final : public QObject {
 public:
  PaintWatch(const QElapsedTimer& clock, qint64 startMs, std::function<QObject*()> page)
      : clock_(clock), startMs_(startMs), pageOf_(std::move(page)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  [[nodiscard]] qint64 firstMs() const { return first_; }
  [[nodiscard]] qint64 lastMs() const { return last_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !pending_ && inPage(watched)) {
      pending_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            pending_ = false;
            last_ = clock_.elapsed() - startMs_;
            if (first_ < 0) first_ = last_;
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  [[nodiscard]] bool inPage(const QObject* object) {
    if (page_.isNull()) page_ = pageOf_();
    if (page_.isNull()) return false;
    for (; object != nullptr; object = object->parent()) {
      if (object == page_) return true;
    }
    return false;
  }

  const QElapsedTimer& clock_;
  qint64 startMs_;
  std::function<QObject*()> pageOf_;
  QPointer<QObject> page_;
  bool pending_ = false;
  qint64 first_ = -1;
  qint64 last_ = -1;
};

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
    if (visits_.empty()) {
      QCoreApplication::quit();
      return;
    }
    // The memory after the visits is read once the heap trim that the last
    // page switch asked for has run (or three seconds passed).
    auto polls = std::make_shared<int>(0);
    auto timer = new QTimer(QCoreApplication::instance());  // NOLINT: parented
    timer->setInterval(50);
    const int before = trims_ ? trims_() : 0;
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, polls, before] {
      if (trims_ && trims_() == before && ++*polls < 60) return;
      timer->stop();
      std::printf("visits-done %ld %ld\n", peakRssKiB(), currentRssKiB());
      std::fflush(stdout);
      QCoreApplication::quit();
    });
    timer->start();
    return;
  }
  const Visit& visit = visits_[next_++];
  const qint64 start = clock_.elapsed();
  const qint64 startCpu = processCpuNs();
  visit.go();
  std::shared_ptr<PaintWatch> paints = visit.page ? std::make_shared<PaintWatch>(clock_, start, visit.page) : nullptr;
  whenQuiet(clock_, start, startCpu, kVisitSampleMs, kVisitQuietMs, kVisitBusyCpuNs,
            [this, name = visit.name, paints](qint64 busyMs, qint64, qint64 cpuMs) {
              std::printf("visit %s %lld %lld %ld %lld %lld\n", qPrintable(name), static_cast<long long>(busyMs),
                          static_cast<long long>(cpuMs), currentRssKiB(),
                          static_cast<long long>(paints ? paints->firstMs() : -1),
                          static_cast<long long>(paints ? paints->lastMs() : -1));
              std::fflush(stdout);
              visitNext();
            });
}

}  // namespace pv
