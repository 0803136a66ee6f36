// The year-end archive of the first half of a 100,000-transaction document
// whose every 20th transaction carries an attachment file: the copy with its
// counts, pruning with VACUUM, the attachment files copied into another
// folder, verification and publishing. Plain (0) and encrypted (1). Between
// iterations the archive and its attachments folder are removed, untimed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "core/clock.h"
#include "documents/archive/archive_files.h"
#include "documents/archive/archive_writer.h"
#include "documents/backups/document_backups.h"
#include "documents/lock/document_lock.h"
#include "documents/lock/lock_platform.h"
#include "documents/lock/machine_identifier.h"
#include "documents/manager/wiped_key.h"
#include "app/preferences/atomic_write.h"

namespace {

constexpr int kTransactions = 100'000;
constexpr int kAttachmentEveryNth = 20;

using pv::bench::waitFor;

class Fixture {
 public:
  explicit Fixture(bool encrypted) {
    // An unmade folder's empty path is the working folder, which each
    // iteration empties.
    if (!source_.isValid() || !target_.isValid()) throw std::runtime_error("no temporary folder");
    QDir().mkpath(support());
    sourcePath_ = QDir(source_.path()).filePath(QStringLiteral("Household.pvdb"));
    if (encrypted) {
      key_ = std::make_shared<pv::WipedKey>(pv::bench::benchKey());
      QFile sidecar(pv::DocumentBackupService::sidecarPath(sourcePath_));
      if (sidecar.open(QIODevice::WriteOnly)) sidecar.write(QByteArray(200, 'k'));
    }
    db_ = pv::bench::openBenchDocument(sourcePath_, encrypted, services_);
    pv::DocumentShape shape;
    shape.transactions = kTransactions;
    (void)pv::generateDocument(*db_, shape);
    cutOff_ = shape.firstDay.addDays(shape.days / 2);
    const QString folder = QDir(source_.path()).filePath(QStringLiteral("attachments"));
    QDir().mkpath(folder);
    waitFor(db_->run<void>([](pv::Connection& connection) {
      connection.execute(QStringLiteral("INSERT INTO transaction_attachments (transaction_id, file_name, stored_path)"
                                        " SELECT id, 'scan-' || id || '.pdf', 'scan-' || id || '.pdf'"
                                        " FROM transactions WHERE id % %1 = 0")
                             .arg(kAttachmentEveryNth));
    }));
    const QByteArray page(4096, 'p');
    for (int id = kAttachmentEveryNth; id <= kTransactions; id += kAttachmentEveryNth) {
      QFile file(QDir(folder).filePath(QStringLiteral("scan-%1.pdf").arg(id)));
      if (file.open(QIODevice::WriteOnly)) file.write(page);
    }
    archiveServices_.backups = std::make_shared<pv::DocumentBackups>(support(), clock_);
    archiveServices_.lock = std::make_shared<pv::DocumentLock>(
        pv::systemLockPlatform(),
        std::make_shared<pv::MachineIdentifier>(support(), std::make_shared<pv::AtomicFileWriter>()));
    archiveServices_.files = std::make_shared<pv::ArchiveFiles>();
    archiveServices_.databases = std::make_shared<pv::DatabaseServices>(services_.get());
  }
  ~Fixture() { waitFor(db_->close()); }

  void archiveOnce() {
    const pv::ArchiveWritten written =
        waitFor(pv::writeArchive(archiveServices_, target(), key_, db_, sourcePath_, cutOff_));
    benchmark::DoNotOptimize(written.transactionCount);
  }
  void removeArchive() {
    QDir(target_.path()).removeRecursively();
    QDir().mkpath(target_.path());
  }

 private:
  [[nodiscard]] QString support() const { return QDir(source_.path()).filePath(QStringLiteral("support")); }
  [[nodiscard]] QString target() const { return QDir(target_.path()).filePath(QStringLiteral("Household 2024.pvdb")); }

  QTemporaryDir source_;
  QTemporaryDir target_;
  pv::bench::BenchServices services_;
  pv::SystemClock clock_;
  QString sourcePath_;
  std::shared_ptr<const pv::WipedKey> key_;
  std::shared_ptr<pv::AppDatabase> db_;
  QDate cutOff_;
  pv::ArchiveServices archiveServices_;
};

void BM_ArchiveFirstHalf(benchmark::State& state) {
  Fixture fixture(state.range(0) != 0);
  for (auto _ : state) {
    fixture.archiveOnce();
    state.PauseTiming();
    fixture.removeArchive();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ArchiveFirstHalf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
