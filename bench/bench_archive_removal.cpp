// Removing the archived first half of a 100,000-transaction document: the
// stamped soft deletes in chunks, the initial balances moved through the
// account update and the balance check of every touched account before and
// after, in one transaction. Each iteration starts, untimed, from a fresh
// copy of the generated document and the archived set its archive would
// hold.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "documents/archive/archive_removal.h"

namespace {

constexpr int kTransactions = 100'000;

using pv::bench::waitFor;

class Fixture {
 public:
  Fixture() {
    pristine_ = QDir(folder_.path()).filePath(QStringLiteral("Household.pvdb"));
    work_ = QDir(folder_.path()).filePath(QStringLiteral("Work.pvdb"));
    const std::unique_ptr<pv::AppDatabase> db = pv::bench::openBenchDocument(pristine_, false, services_);
    pv::DocumentShape shape;
    shape.transactions = kTransactions;
    (void)pv::generateDocument(*db, shape);
    cutOff_ = shape.firstDay.addDays(shape.days / 2);
    waitFor(db->run<void>([](pv::Connection& connection) { connection.execute("PRAGMA wal_checkpoint(TRUNCATE)"); }));
    waitFor(db->close());
  }
  ~Fixture() { closeWork(); }

  // A fresh copy and the set an archive of it up to the cut-off holds.
  void prepare() {
    closeWork();
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(work_ + QString::fromLatin1(suffix));
    QFile::copy(pristine_, work_);
    db_ = pv::bench::openBenchDocument(work_, false, services_);
    archived_ = waitFor(db_->run<pv::ArchivedSet>([bound = pv::CalendarDayConverter::bound(cutOff_)](
                                                      pv::Connection& connection) {
      pv::ArchivedSet set;
      pv::Statement rows = connection.prepare(
          "SELECT id, uid, updated_at FROM transactions WHERE deleted_at IS NULL AND date <= ?");
      rows.bind(1, pv::SqlValue(bound));
      while (rows.step()) {
        const pv::ResultRow row = rows.row();
        pv::ArchivedRecord record;
        if (!row.isNull(1)) record.uid = row.text(1);
        if (!row.isNull(2)) record.updatedAt = pv::momentOfStoredSeconds(row.integer(2));
        set.records.emplace(row.integer(0), std::move(record));
      }
      return set;
    }));
  }
  int removeOnce() {
    return waitFor(pv::removeArchived(*db_, cutOff_, archived_, pv::interimLedgerBalances())).removedCount;
  }

 private:
  void closeWork() {
    if (db_) waitFor(db_->close());
    db_.reset();
  }

  QTemporaryDir folder_;
  pv::bench::BenchServices services_;
  QString pristine_;
  QString work_;
  QDate cutOff_;
  std::unique_ptr<pv::AppDatabase> db_;
  pv::ArchivedSet archived_;
};

void BM_RemoveArchivedHalf(benchmark::State& state) {
  Fixture fixture;
  int removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.prepare();
    state.ResumeTiming();
    removed = fixture.removeOnce();
    benchmark::DoNotOptimize(removed);
  }
  state.counters["removed"] = removed;
}

BENCHMARK(BM_RemoveArchivedHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
