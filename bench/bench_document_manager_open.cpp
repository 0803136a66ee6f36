// The document manager's open of a document of 100,000 transactions, end to
// end: the checks, the lock, the integrity check, seeding, activation, the
// recent-documents entry with its counts. "FirstOfTheDay" includes the daily
// on-open backup (a file copy); "Again" finds today's backup and skips it.
// Between iterations the manager switches to a small document, untimed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <set>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "core/clock.h"
#include "core/local_day.h"
#include "database/engine/client_defaults.h"
#include "documents/backups/backup_service.h"
#include "documents/documents_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "documents/backups/document_backups.h"
#include "documents/manager/interim_services.h"
#include "documents/manager/manager_services.h"
#include "app/state/state_container.h"

namespace {

// An on-open backup is a copy of the file; one per path until forgotten.
class CopyingBackups final : public pv::DocumentBackupService {
 public:
  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override {
    return snapshotFile(path, reason, [](const std::function<void()>& copy) { copy(); });
  }
  std::optional<QString> snapshotFile(const QString& path, const QString& reason,
                                      const SerializeRunner& serialize) override {
    const QString copy = path + QStringLiteral(".bk-") + reason;
    QFile::remove(copy);
    serialize([&] { QFile::copy(path, copy); });
    const std::lock_guard lock(mutex_);
    if (reason == QStringLiteral("on-open")) today_.insert(path);
    return copy;
  }
  bool hasSnapshotToday(const QString& path) override {
    const std::lock_guard lock(mutex_);
    return today_.contains(path);
  }
  void copyDocumentUnit(const QString& source, const QString& destination, bool includeAttachments) override {
    pv::DocumentBackups::copyUnit(source, destination, includeAttachments);
  }
  void forgetToday() {
    const std::lock_guard lock(mutex_);
    today_.clear();
  }

 private:
  std::mutex mutex_;
  std::set<QString> today_;
};

using pv::bench::waitFor;

class Fixture {
 public:
  Fixture() {
    large_ = folder_.filePath(QStringLiteral("large.pvdb"));
    small_ = folder_.filePath(QStringLiteral("small.pvdb"));
    {
      pv::bench::BenchServices services;
      auto db = pv::bench::openBenchDocument(large_, false, services);
      pv::DocumentShape shape;
      shape.transactions = 100'000;
      (void)pv::generateDocument(*db, shape);
      db->close().waitForFinished();
      auto other = pv::bench::openBenchDocument(small_, false, services);
      pv::DocumentShape few;
      few.transactions = 10;
      (void)pv::generateDocument(*other, few);
      other->close().waitForFinished();
    }
    auto made = std::make_shared<pv::DocumentManagerServices>(*pv::defaultDocumentManagerServices(nullptr));
    made->backups = backups_;
    const QString support = folder_.filePath(QStringLiteral("support"));
    container_ = std::make_unique<pv::StateContainer>(std::vector<pv::Override>{
        pv::Override::of(pv::applicationSupportDirectoryProvider,
                         pv::ComputedProvider<QString>(QStringLiteral("support"), [support](pv::Ref&) { return support; })),
        pv::Override::of(pv::documentManagerServicesProvider,
                         pv::ComputedProvider<std::shared_ptr<pv::DocumentManagerServices>>(
                             QStringLiteral("services"), [made](pv::Ref&) { return made; })),
        pv::documentManagerOverride(),
    });
    waitFor(manager().defaultDocumentChain());
  }
  ~Fixture() {
    // The graph's end closes the open document; its close is awaited here.
    const std::shared_ptr<pv::AppDatabase> open = manager().state().database;
    container_.reset();
    if (open) waitFor(open->close());
    pv::bench::turnPastPostedEvents();
  }

  pv::DocumentManager& manager() { return pv::documentManagerOf(*container_); }
  const QString& large() const { return large_; }
  const QString& small() const { return small_; }
  CopyingBackups& backups() { return *backups_; }

 private:
  QTemporaryDir dir_;
  QDir folder_{dir_.path()};
  QString large_, small_;
  std::shared_ptr<CopyingBackups> backups_ = std::make_shared<CopyingBackups>();
  std::unique_ptr<pv::StateContainer> container_;
};

// Made once, and ended before the application object it lives on.
Fixture& fixture() {
  static Fixture* const made = [] {
    auto* fixture = new Fixture;
    pv::bench::beforeApplicationEnds([fixture] { delete fixture; });
    return fixture;
  }();
  return *made;
}

void openLarge(benchmark::State& state, bool firstOfTheDay) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    waitFor(f.manager().openDocument(f.small()));
    if (firstOfTheDay) {
      f.backups().forgetToday();
    } else if (!f.backups().hasSnapshotToday(f.large())) {
      waitFor(f.manager().openDocument(f.large()));
      waitFor(f.manager().openDocument(f.small()));
    }
    state.ResumeTiming();
    waitFor(f.manager().openDocument(f.large()));
  }
}

void BM_OpenDocumentFirstOfTheDay(benchmark::State& state) { openLarge(state, true); }
void BM_OpenDocumentAgain(benchmark::State& state) { openLarge(state, false); }

BENCHMARK(BM_OpenDocumentFirstOfTheDay)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenDocumentAgain)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
