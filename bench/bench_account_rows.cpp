// One account's register: its transactions in date order, read from a
// generated document of 100,000 transactions (plain file) on the document's
// worker, mapped into row records; against stepping the same statement
// through the raw SQLite API, reading every column or none, in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QTemporaryDir>

#include <vector>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/transactions_table.h"

namespace {

constexpr char kRegister[] =
    "SELECT * FROM transactions WHERE account_id = ? AND deleted_at IS NULL ORDER BY date, id";

struct Document {
  Document() {
    db = pv::bench::openBenchDocument(QDir(folder.path()).filePath(QStringLiteral("rows.pvdb")), false, services);
    generated = pv::generateDocument(*db, pv::DocumentShape{.transactions = 100'000});
  }
  ~Document() { db->close().waitForFinished(); }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
  pv::GeneratedDocument generated;
};

Document& document() {
  static Document instance;
  return instance;
}

void BM_AccountRowsMapped(benchmark::State& state) {
  pv::AppDatabase& db = *document().db;
  std::size_t count = 0;
  for (auto _ : state) {
    // Taken, not copied, out of the future: a copy of some 8,000 records of
    // 400 bytes on this thread (fresh pages, every text and amount copied
    // once more) cost several times the read itself.
    const std::vector<pv::Transaction> rows = db.run<std::vector<pv::Transaction>>([&](pv::Connection& c) {
        std::vector<pv::Transaction> out;
        pv::CachedStatement select = c.prepareCached(kRegister);
        select->bind(1, qint64{1});
        while (select->step()) out.push_back(db.transactions().map(select->row()));
        return out;
      }).takeResult();
    count = rows.size();
  }
  state.counters["rows"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * static_cast<qint64>(count));
}

template <bool ReadColumns>
void BM_AccountRowsRaw(benchmark::State& state) {
  pv::AppDatabase& db = *document().db;
  qint64 count = 0;
  for (auto _ : state) {
    count = db.run<qint64>([](pv::Connection& c) {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(c.handle(), kRegister, -1, &select, nullptr);
        sqlite3_bind_int64(select, 1, 1);
        qint64 rows = 0;
        qint64 sink = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
          ++rows;
          if constexpr (ReadColumns) {
            const int columns = sqlite3_column_count(select);
            for (int i = 0; i < columns; ++i) {
              if (sqlite3_column_type(select, i) == SQLITE_TEXT) {
                sink += sqlite3_column_bytes(select, i) + (sqlite3_column_text(select, i) != nullptr ? 1 : 0);
              } else {
                sink += sqlite3_column_int64(select, i);
              }
            }
          }
        }
        sqlite3_finalize(select);
        benchmark::DoNotOptimize(sink);
        return rows;
      }).result();
  }
  state.counters["rows"] = static_cast<double>(count);
  state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_AccountRowsMapped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccountRowsRaw<true>)->Name("BM_AccountRowsRawReadEveryColumn")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccountRowsRaw<false>)->Name("BM_AccountRowsRawStepOnly")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
