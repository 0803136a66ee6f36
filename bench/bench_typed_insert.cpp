// Inserting transactions through the typed table layer, one database
// transaction for all, into a fresh document (plain and encrypted) at 10,000,
// 100,000 and 1,000,000 rows; against the same rows written through the raw
// SQLite API with one statement prepared once, on the same kind of document
// (same schema, indexes and connection settings), in the same run. Time per
// row should stay flat as the document grows: the random uid index must stay
// in the page cache. The page cache in use at the end is reported.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

#include "bench/bench_services.h"
#include "core/decimal.h"
#include "core/uid.h"
#include "database/engine/connection.h"
#include "database/schema/converters.h"
#include "database/database.h"
#include "database/engine/statement.h"
#include "database/tables/transactions_table.h"

namespace {

struct Row {
  qint64 account;
  QDate day;
  qint64 type;
  pv::Decimal amount;
  QString number;
  QString comment;
};

Row rowOf(qint64 i) {
  return Row{1 + i % 2, QDate(2018, 1, 1).addDays(i % 2500), 1 + i % 2,
             pv::Decimal::fromUnscaled((i * 7919) % 100'000 - 60'000, 2),
             i % 7 == 0 ? QString::number(1000 + i) : QString(),
             i % 3 == 0 ? QStringLiteral("Memo %1").arg(i) : QString()};
}

qint64 pageCacheBytes(pv::Connection& c) {
  int used = 0;
  int highwater = 0;
  sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
  return used;
}

void typedInsert(pv::AppDatabase& db, qint64 rows) {
  db.transaction<void>([&](pv::TransactionContext& tx) {
      pv::Connection& c = tx.connection();
      for (qint64 i = 0; i < rows; ++i) {
        const Row row = rowOf(i);
        (void)db.transactions().insert(
            c, pv::TransactionsCompanion::insert(row.account, row.day, row.type, row.amount,
                                                 {.number = row.number, .comment = row.comment}));
      }
    }).waitForFinished();
}

// The same columns the typed insert writes, client defaults included.
void rawInsert(pv::AppDatabase& db, qint64 rows) {
  db.run<void>([&](pv::Connection& c) {
      sqlite3* handle = c.handle();
      sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(handle,
                         "INSERT INTO transactions (account_id, date, type, amount, number, comment, uid, updated_at) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         -1, &insert, nullptr);
      const qint64 now = pv::storedSecondsOfMoment(QDateTime::currentDateTimeUtc());
      for (qint64 i = 0; i < rows; ++i) {
        const Row row = rowOf(i);
        const QByteArray amount = row.amount.toString().toUtf8();
        const QByteArray number = row.number.toUtf8();
        const QByteArray comment = row.comment.toUtf8();
        const QByteArray uid = pv::newUid().toLatin1();
        sqlite3_bind_int64(insert, 1, row.account);
        sqlite3_bind_int64(insert, 2, pv::CalendarDayConverter::bound(row.day));
        sqlite3_bind_int64(insert, 3, row.type);
        sqlite3_bind_text(insert, 4, amount.constData(), static_cast<int>(amount.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, number.constData(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, comment.constData(), static_cast<int>(comment.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, uid.constData(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 8, now);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(handle));
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(handle));
      }
    }).waitForFinished();
}

template <void (*Insert)(pv::AppDatabase&, qint64)>
void BM_Insert(benchmark::State& state) {
  const qint64 rows = state.range(0);
  const bool encrypted = state.range(1) != 0;
  qint64 cacheBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<pv::bench::FreshTwoAccountDocument>(QStringLiteral("insert.pvdb"), encrypted);
    state.ResumeTiming();
    Insert(*document->db, rows);
    state.PauseTiming();
    cacheBytes = document->db->run<qint64>([](pv::Connection& c) { return pageCacheBytes(c); }).result();
    document.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["us_per_row"] =
      benchmark::Counter(static_cast<double>(rows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
  state.counters["page_cache_MiB"] = static_cast<double>(cacheBytes) / (1024.0 * 1024.0);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const int encrypted : {0, 1}) {
    b->Args({10'000, encrypted})->Iterations(5);
    b->Args({100'000, encrypted})->Iterations(2);
    b->Args({1'000'000, encrypted})->Iterations(1);
  }
  b->ArgNames({"rows", "encrypted"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Insert<typedInsert>)->Name("BM_TypedInsert")->Apply(sizes);
BENCHMARK(BM_Insert<rawInsert>)->Name("BM_RawInsert")->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
