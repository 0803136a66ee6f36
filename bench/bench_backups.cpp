// Backups of a document of 100,000 transactions, plain and encrypted: a
// snapshot (the consistent copy of a plain document, the byte copy of an
// encrypted one, with its key sidecar), the listing of a folder of 25
// backups, and the pruning of 25 backups down to 20. Pruning after each
// snapshot is waited for outside the timing.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "core/testing/fake_clock.h"
#include "documents/backups/document_backups.h"

namespace {

constexpr int kFolderBackups = 25;

// One generated document per kind for the whole run, each inside its own
// folder of the support directory so that their backups do not mix.
class LargeDocuments {
 public:
  const QString& path(bool encrypted) {
    QString& path = encrypted ? encrypted_ : plain_;
    if (path.isEmpty()) {
      const QString folder = QDir(support()).filePath(encrypted ? QStringLiteral("sealed") : QStringLiteral("plain"));
      QDir().mkpath(folder);
      path = QDir(folder).filePath(QStringLiteral("Household.pvdb"));
      pv::bench::BenchServices services;
      QElapsedTimer timer;
      timer.start();
      auto db = pv::bench::openBenchDocument(path, encrypted, services);
      pv::DocumentShape shape;
      shape.transactions = 100'000;
      const pv::GeneratedDocument made = pv::generateDocument(*db, shape);
      db->close().waitForFinished();
      if (encrypted) {
        QFile sidecar(pv::DocumentBackupService::sidecarPath(path));
        if (sidecar.open(QIODevice::WriteOnly)) sidecar.write(QByteArray(2048, '\x33'));
      }
      std::fprintf(stderr, "generated %s document: %lld transactions, %lld bytes in %.1f s\n",
                   encrypted ? "encrypted" : "plain", static_cast<long long>(made.transactions),
                   static_cast<long long>(QFileInfo(path).size()), static_cast<double>(timer.elapsed()) / 1000.0);
    }
    return path;
  }
  [[nodiscard]] QString support() const { return folder_.path(); }
  pv::FakeClock& clock() { return clock_; }
  pv::DocumentBackups& backups() { return backups_; }

 private:
  QTemporaryDir folder_;
  QString plain_;
  QString encrypted_;
  pv::FakeClock clock_{QDateTime::currentDateTimeUtc()};
  pv::DocumentBackups backups_{folder_.path(), clock_};
};

LargeDocuments& documents() {
  static LargeDocuments made;
  return made;
}

// Tops the document's backup folder up to `count` backups, each a copy of
// the first, one second apart.
void fillFolder(const QString& path, int count) {
  LargeDocuments& d = documents();
  std::vector<pv::BackupEntry> listed = d.backups().list(path);
  if (listed.empty()) {
    d.clock().advance(std::chrono::seconds(1));
    (void)d.backups().snapshotFile(path, QStringLiteral("manual"));
    QThreadPool::globalInstance()->waitForDone();
    listed = d.backups().list(path);
  }
  const QString model = listed.back().path;
  const QString folder = d.backups().backupFolder(path);
  for (int i = static_cast<int>(listed.size()); i < count; ++i) {
    d.clock().advance(std::chrono::seconds(1));
    const QString name = QFileInfo(path).completeBaseName() + QStringLiteral("_bk_") +
                         d.clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                         QStringLiteral("_on-open.pvdb");
    QFile::copy(model, QDir(folder).filePath(name));
    if (QFileInfo::exists(pv::DocumentBackupService::sidecarPath(model))) {
      QFile::copy(pv::DocumentBackupService::sidecarPath(model),
                  pv::DocumentBackupService::sidecarPath(QDir(folder).filePath(name)));
    }
  }
}

void BM_Snapshot(benchmark::State& state) {
  LargeDocuments& d = documents();
  const QString path = d.path(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    d.clock().advance(std::chrono::seconds(1));
    state.ResumeTiming();
    if (!d.backups().snapshotFile(path, QStringLiteral("manual"))) state.SkipWithError("no backup");
    state.PauseTiming();
    QThreadPool::globalInstance()->waitForDone();
    state.ResumeTiming();
  }
  state.SetLabel(state.range(0) != 0 ? "encrypted" : "plain");
}

void BM_List(benchmark::State& state) {
  const QString path = documents().path(state.range(0) != 0);
  fillFolder(path, kFolderBackups);
  for (auto _ : state) {
    const std::vector<pv::BackupEntry> listed = documents().backups().list(path);
    benchmark::DoNotOptimize(listed.size());
  }
  state.SetLabel(state.range(0) != 0 ? "encrypted" : "plain");
}

void BM_Prune(benchmark::State& state) {
  const QString path = documents().path(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    fillFolder(path, kFolderBackups);
    state.ResumeTiming();
    documents().backups().prune(path);
  }
  state.SetLabel(state.range(0) != 0 ? "encrypted" : "plain");
}

BENCHMARK(BM_Snapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_List)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Prune)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
