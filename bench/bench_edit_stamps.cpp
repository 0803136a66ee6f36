// Stamped writes on a document file: 1,000 writes naming one transaction
// each inside one database transaction (each reads its row, the cursor and
// the skipped stamp), and one every-row write over 100,000 transactions
// (the table-wide MAX and the UPDATE of every row).
#include <benchmark/benchmark.h>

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

void BM_ThousandStampedWritesInOneTransaction(benchmark::State& state) {
  Document document(1000);
  pv::AppDatabase& db = *document.db;
  for (auto _ : state) {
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
BENCHMARK(BM_EveryRowStampedWriteOver100kRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
