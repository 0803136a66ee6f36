// Change capture over 100,000 changed tags in an encrypted document: one
// scan that finds them above the table's cursor and queues each in
// `pending_changes`, beside a raw insert of the same 100,000 queue entries in
// one transaction. Each iteration starts from an empty queue and a rewound
// cursor.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "bench/bench_services.h"
#include "cloud/sync/pending_changes_tracker.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"

namespace {

constexpr int kRows = 100'000;

struct Document {
  Document() {
    db = pv::bench::openBenchDocument(folder.filePath(QStringLiteral("bench.pvdb")), true, services);
    db->run<void>([](pv::Connection& c) {
        c.execute("BEGIN;");
        pv::Statement tag = c.prepare("INSERT INTO tags (name, uid, updated_at) VALUES ('Tag', ?, ?)");
        for (qint64 i = 0; i < kRows; ++i) {
          tag.bind(1, pv::newUid()).bind(2, 1000 + i);
          tag.run();
          tag.reset();
        }
        c.execute("COMMIT;");
      }).waitForFinished();
  }
  ~Document() { db->close().waitForFinished(); }

  void rewind() {
    db->run<void>([](pv::Connection& c) {
        c.execute("DELETE FROM pending_changes;");
        c.execute("DELETE FROM settings WHERE key LIKE 'sync.cursor.%';");
      }).waitForFinished();
  }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
};

Document& document() {
  static Document shared;
  return shared;
}

void BM_ScanOfChangedRows(benchmark::State& state) {
  Document& doc = document();
  pv::PendingChangesTracker tracker(*doc.db, doc.services.clock);
  for (auto _ : state) {
    state.PauseTiming();
    doc.rewind();
    state.ResumeTiming();
    tracker.scanNow().waitForFinished();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanOfChangedRows)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RawInsertOfTheSameEntries(benchmark::State& state) {
  Document& doc = document();
  for (auto _ : state) {
    state.PauseTiming();
    doc.rewind();
    state.ResumeTiming();
    doc.db->run<void>([](pv::Connection& c) {
        c.execute("BEGIN;");
        pv::Statement read = c.prepare("SELECT uid, updated_at FROM tags");
        pv::Statement queue = c.prepare(
            "INSERT OR REPLACE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
            "VALUES (?, 'Tag', ?, 0)");
        while (read.step()) {
          queue.bind(1, read.row().text(0)).bind(2, read.row().integer(1));
          queue.run();
          queue.reset();
        }
        c.execute("COMMIT;");
      }).waitForFinished();
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows) * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawInsertOfTheSameEntries)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
