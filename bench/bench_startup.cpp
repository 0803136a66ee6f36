// The real program started on a default document of 10,000, 100,000 and
// 1,000,000 transactions, beside a plain Qt window (argument 0): the time to
// the first painted frame and to idle as the parent sees them, and the peak
// resident set the program reports. Each run has a fresh home; the document
// is copied in once and opened once untimed, so every timed start finds it
// migrated and locked by a dead holder, as after a quit.
//
// visitSections starts it with the probe's visits: every section once, each
// timed from the switch until its page has painted for the last time before
// the process is quiet again (the goal's figure, and the iteration's time:
// the slowest), beside the probe's busy and CPU time, which count every
// thread's work, background downloads and memory trims included.
//
// Documents are generated once into $PV_BENCH_CACHE (default: a folder in the
// system's temporary folder) and reused; 1,000,000 takes a few minutes.
#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <stdexcept>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"

namespace {

QString generatedDocument(int transactions) { return pv::bench::cachedGeneratedDocument(transactions); }

struct Run {
  double firstFrameMs = 0;
  double idleMs = 0;
  double peakRssMb = 0;
  // With visits: each section's first visit, and the resident set after
  // the last.
  struct Visit {
    double busyMs = 0;
    double cpuMs = 0;
    double paintedMs = 0;
  };
  std::map<std::string, Visit> visits;
  double rssAfterVisitsMb = 0;
};

class Home {
 public:
  explicit Home(const std::optional<QString>& document) {
    for (const char* folder : {"data", "config", "cache", "runtime"}) QDir(dir_.path()).mkpath(QLatin1String(folder));
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!document.has_value()) return;
    const QString folder = path("data/Pennyvane/Pennyvane Loftdesk/Pennyvane");
    QDir().mkpath(folder);
    if (!QFile::copy(*document, QDir(folder).filePath(QStringLiteral("pennyvane.db")))) {
      throw std::runtime_error("could not copy the document");
    }
  }

  [[nodiscard]] QString path(const char* relative) const { return QDir(dir_.path()).filePath(QLatin1String(relative)); }

  // One start, measured; throws when the program does not report.
  Run start(const QString& program, bool visits = false) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), dir_.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PV_STARTUP_PROBE"), visits ? QStringLiteral("2") : QStringLiteral("1"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10'000)) throw std::runtime_error("the program did not start");
    Run run;
    const QDeadlineTimer deadline(300'000);
    bool idle = false;
    bool done = false;
    while (!done && !deadline.hasExpired()) {
      if (!process.canReadLine() && !process.waitForReadyRead(1'000)) {
        if (process.state() != QProcess::Running) break;
        continue;
      }
      while (process.canReadLine()) {
        const QList<QByteArray> words = process.readLine().trimmed().split(' ');
        if (words.value(0) == "first-frame") run.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        if (words.value(0) == "idle" && words.size() == 3) {
          // Idle began when the quiet period the child waited out began.
          run.idleMs = double(clock.nsecsElapsed()) / 1e6 - words[1].toDouble();
          run.peakRssMb = words[2].toDouble() / 1024.0;
          idle = true;
          done = !visits;
        }
        if (words.value(0) == "visit" && words.size() == 7) {
          run.visits[words[1].toStdString()] = {words[2].toDouble(), words[3].toDouble(), words[6].toDouble()};
        }
        if (words.value(0) == "visits-done" && words.size() == 3) {
          run.peakRssMb = words[1].toDouble() / 1024.0;
          run.rssAfterVisitsMb = words[2].toDouble() / 1024.0;
          done = true;
        }
      }
    }
    if (!done) {
      process.kill();
      process.waitForFinished();
      throw std::runtime_error(idle ? "the program did not finish its visits" : "the program did not report idle");
    }
    process.waitForFinished(30'000);
    return run;
  }

 private:
  QTemporaryDir dir_;
};

void startProgram(benchmark::State& state) {
  const int transactions = static_cast<int>(state.range(0));
  const bool reference = transactions == 0;
  try {
    const Home home(reference ? std::nullopt : std::optional<QString>(generatedDocument(transactions)));
    const QString program = QString::fromUtf8(reference ? PV_MINIMAL_WINDOW : PV_PROGRAM);
    if (!reference) (void)home.start(program);  // migrates, seeds and leaves a dead holder's lock
    Run sum;
    for (auto _ : state) {
      const Run run = home.start(program);
      state.SetIterationTime(run.firstFrameMs / 1000.0);
      sum.firstFrameMs += run.firstFrameMs;
      sum.idleMs += run.idleMs;
      sum.peakRssMb = std::max(sum.peakRssMb, run.peakRssMb);
    }
    const double runs = double(state.iterations());
    state.counters["first_frame_ms"] = sum.firstFrameMs / runs;
    state.counters["idle_ms"] = sum.idleMs / runs;
    state.counters["peak_rss_MB"] = sum.peakRssMb;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

// Every section visited once after start-up, then Home again: each visit's
// time to painted, busy time and CPU time, the slowest paint, and the
// resident set after. A page that did not paint counts -1.
void visitSections(benchmark::State& state) {
  try {
    const Home home(generatedDocument(static_cast<int>(state.range(0))));
    const QString program = QString::fromUtf8(PV_PROGRAM);
    (void)home.start(program);
    std::map<std::string, Run::Visit> sums;
    double rss = 0;
    double peak = 0;
    for (auto _ : state) {
      const Run run = home.start(program, true);
      double slowest = 0;
      for (const auto& [name, figures] : run.visits) {
        sums[name].busyMs += figures.busyMs;
        sums[name].cpuMs += figures.cpuMs;
        sums[name].paintedMs += figures.paintedMs;
        slowest = std::max(slowest, figures.paintedMs);
      }
      state.SetIterationTime(slowest / 1000.0);
      rss = std::max(rss, run.rssAfterVisitsMb);
      peak = std::max(peak, run.peakRssMb);
    }
    const double runs = double(state.iterations());
    for (const auto& [name, figures] : sums) {
      if (name != "nothing") state.counters[name + "_painted_ms"] = figures.paintedMs / runs;
      state.counters[name + "_busy_ms"] = figures.busyMs / runs;
      state.counters[name + "_cpu_ms"] = figures.cpuMs / runs;
    }
    state.counters["rss_after_MB"] = rss;
    state.counters["peak_rss_MB"] = peak;
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

}  // namespace

BENCHMARK(visitSections)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(startProgram)->Arg(0)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
