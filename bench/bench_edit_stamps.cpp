// Stamped writes on a document file: 1,000 writes naming one transaction
// each inside one database transaction (each reads its row, the cursor and
// the skipped stamp), and one every-row write over 100,000 transactions
// (the table-wide MAX and the UPDATE of every row). The raw case runs the
// same four statements per write through the SQLite API, each prepared once,
// on the same document, for the ratio. Beside the real time, each reports
// the worker thread's own CPU time per iteration (worker_cpu_ms), which a
// busy machine disturbs less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include "bench/bench_services.h"
#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/tables/transactions_table.h"

namespace {

struct Document {
  explicit Document(int transactions) {
    db->run<void>([transactions](pv::Connection& c) {
        c.execute("BEGIN;");
        c.execute("INSERT INTO accounts (id, name) VALUES (1, 'Cash');");
        pv::Statement insert = c.prepare(
            "INSERT INTO transactions (id, account_id, date, type, amount, uid, updated_at) "
            "VALUES (?, 1, 0, 0, '1', lower(hex(randomblob(16))), 1000)");
        for (qint64 id = 1; id <= transactions; ++id) {
          insert.reset();
          insert.bind(1, id);
          insert.run();
        }
        c.execute("COMMIT;");
      }).waitForFinished();
  }
  ~Document() { db->close().waitForFinished(); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db = pv::AppDatabase::forFile(
      QDir(folder.path()).filePath(QStringLiteral("bench.pvdb")), services.get());
};

// CPU seconds the worker thread has used so far.
double workerCpuSeconds(pv::AppDatabase& db) {
  return db.run<double>([](pv::Connection&) {
      timespec now{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
      return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    }).result();
}

// Sums the worker's CPU time over the measured work; reported in ms per
// iteration.
class WorkerCpu {
 public:
  WorkerCpu(benchmark::State& state, pv::AppDatabase& db) : state_(state), db_(db) {}
  ~WorkerCpu() {
    state_.counters["worker_cpu_ms"] = benchmark::Counter(total_ * 1e3, benchmark::Counter::kAvgIterations);
  }
  WorkerCpu(const WorkerCpu&) = delete;
  WorkerCpu& operator=(const WorkerCpu&) = delete;
  template <class Work>
  void measure(Work&& work) {
    state_.PauseTiming();
    const double before = workerCpuSeconds(db_);
    state_.ResumeTiming();
    work();
    state_.PauseTiming();
    total_ += workerCpuSeconds(db_) - before;
    state_.ResumeTiming();
  }

 private:
  benchmark::State& state_;
  pv::AppDatabase& db_;
  double total_ = 0;
};

void BM_ThousandStampedWritesInOneTransaction(benchmark::State& state) {
  Document document(1000);
  pv::AppDatabase& db = *document.db;
  WorkerCpu cpu(state, db);
  for (auto _ : state) {
    cpu.measure([&] {
    db.transaction<void>([&](pv::TransactionContext& tx) {
        for (qint64 id = 1; id <= 1000; ++id) {
          pv::StampedRows rows;
          rows.ids = {id};
          db.writeStamped(
              tx, db.transactions(),
              [&](const QDateTime& stamp) {
                db.transactions().update(tx.connection(), pv::TransactionsCompanion{.updatedAt = stamp}, u"id = ?",
                                         {pv::SqlValue(id)});
              },
              rows);
        }
      }).waitForFinished();
    });
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_ThousandRawStampWritesInOneTransaction(benchmark::State& state) {
  Document document(1000);
  pv::AppDatabase& db = *document.db;
  WorkerCpu cpu(state, db);
  for (auto _ : state) {
    cpu.measure([&] {
    db.run<void>([](pv::Connection& c) {
        sqlite3* handle = c.handle();
        auto prepare = [handle](const char* sql) {
          sqlite3_stmt* statement = nullptr;
          if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(handle));
          }
          return statement;
        };
        sqlite3_stmt* readRow = prepare(R"(SELECT uid, updated_at, deleted_at FROM "transactions" WHERE id IN (?))");
        sqlite3_stmt* readCursor = prepare(R"(SELECT * FROM "settings" WHERE "key" = ?)");
        sqlite3_stmt* readSkipped = prepare(R"(SELECT "value" FROM settings WHERE "key" = ?)");
        sqlite3_stmt* update = prepare(R"(UPDATE "transactions" SET "updated_at" = ? WHERE id = ?)");
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (qint64 id = 1; id <= 1000; ++id) {
          sqlite3_bind_int64(readRow, 1, id);
          QByteArray uid;
          qint64 newest = 0;
          while (sqlite3_step(readRow) == SQLITE_ROW) {
            uid = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(readRow, 0)));
            newest = std::max(sqlite3_column_int64(readRow, 1), sqlite3_column_int64(readRow, 2));
          }
          sqlite3_reset(readRow);
          sqlite3_bind_text(readCursor, 1, "sync.cursor.transactions", -1, SQLITE_STATIC);
          while (sqlite3_step(readCursor) == SQLITE_ROW) {
          }
          sqlite3_reset(readCursor);
          const QByteArray skippedKey = "sync.skippedStamp." + uid;
          sqlite3_bind_text(readSkipped, 1, skippedKey.constData(), static_cast<int>(skippedKey.size()),
                            SQLITE_TRANSIENT);
          while (sqlite3_step(readSkipped) == SQLITE_ROW) {
          }
          sqlite3_reset(readSkipped);
          sqlite3_bind_int64(update, 1, std::max<qint64>(newest + 1, QDateTime::currentSecsSinceEpoch()));
          sqlite3_bind_int64(update, 2, id);
          if (sqlite3_step(update) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(handle));
          sqlite3_reset(update);
        }
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        for (sqlite3_stmt* statement : {readRow, readCursor, readSkipped, update}) sqlite3_finalize(statement);
      }).waitForFinished();
    });
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_EveryRowStampedWriteOver100kRows(benchmark::State& state) {
  Document document(100000);
  pv::AppDatabase& db = *document.db;
  for (auto _ : state) {
    db.writeStamped<void>(
          db.transactions(),
          [&](pv::TransactionContext& tx, const QDateTime& stamp) {
            db.transactions().update(tx.connection(), pv::TransactionsCompanion{.updatedAt = stamp}, u"1");
          },
          {.everyRow = true})
        .waitForFinished();
  }
}

BENCHMARK(BM_ThousandStampedWritesInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThousandRawStampWritesInOneTransaction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EveryRowStampedWriteOver100kRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
