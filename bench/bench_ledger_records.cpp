// The whole ledger read into row records by the streams of every
// transaction, split and tag, beside the same statements stepped with
// every column read raw (integers, reals and the UTF-8 bytes of texts), at
// 10,000, 100,000 and 1,000,000 transactions. The counters give the heap the
// held records take per transaction and the size of one record. The documents
// are the generated ones of $PV_BENCH_CACHE (made when missing), copied first,
// and read raw once before either side is measured.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <malloc.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/event_loop_main.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/watch.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/row_memory.h"
#include "database/values/shared_rows.h"

namespace {

// Bytes handed out by malloc in every arena, in chunks and in mapped blocks
// (large vectors), and the blocks of wide rows' chunks, less SQLite's own
// (its page cache fills on the first read). The records are mapped on a few
// threads, each with an arena of its own as in the application.
std::size_t heapInUse() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  if (out == nullptr) return 0;
  malloc_info(0, out);
  std::fclose(out);
  // The totals over every arena follow the last heap.
  const std::string info(text, size);
  std::free(text);  // NOLINT: open_memstream's buffer
  const auto total = [&](const std::string& key) -> std::size_t {
    const std::size_t at = info.find(key, info.rfind("</heap>"));
    if (at == std::string::npos) return 0;
    const std::size_t value = info.find("size=\"", at) + 6;
    return std::stoull(info.substr(value, info.find('"', value) - value));
  };
  const std::size_t used = total("<system type=\"current\"") + total("<total type=\"mmap\"") -
                           total("<total type=\"fast\"") - total("<total type=\"rest\"");
  return used + pv::row_memory::blockBytes() - static_cast<std::size_t>(sqlite3_memory_used());
}

// The statements of the three streams.
constexpr const char* kTransactionsSql = R"(SELECT * FROM "transactions" ORDER BY "id")";
constexpr const char* kSplitsSql = R"(SELECT * FROM "transaction_splits")";
constexpr const char* kTagsSql = R"(SELECT * FROM "transaction_tags")";

// Every column of every row read in its stored kind, nothing kept.
qint64 readRaw(pv::Connection& c, const char* sql) {
  qint64 sum = 0;
  pv::Statement select = c.prepare(QString::fromLatin1(sql));
  while (select.step()) {
    const pv::ResultRow row = select.row();
    for (int i = 0, n = row.columnCount(); i < n; ++i) {
      switch (row.type(i)) {
        case pv::SqlType::integer: sum += row.integer(i); break;
        case pv::SqlType::real: sum += static_cast<qint64>(row.real(i)); break;
        case pv::SqlType::text:
        case pv::SqlType::blob: sum += static_cast<qint64>(row.utf8(i).size()); break;
        case pv::SqlType::null: break;
      }
    }
  }
  return sum;
}

// The three statements read raw.
qint64 readAll(pv::Connection& c) { return readRaw(c, kTransactionsSql) + readRaw(c, kSplitsSql) + readRaw(c, kTagsSql); }

struct Document {
  explicit Document(int transactions) {
    const QString path = QDir(folder.path()).filePath(QStringLiteral("records.pvdb"));
    pv::bench::copyGeneratedDocument(transactions, path);
    db = pv::bench::openBenchDocument(path, false, services);
    // Both sides read with SQLite's page cache as a read of every row left it
    // (the whole of the smaller documents): the raw pair repeats its read, so
    // the records' one read must not be the only one to fill the cache.
    db->run<qint64>([](pv::Connection& c) { return readAll(c); }).waitForFinished();
  }
  ~Document() { db->close().waitForFinished(); }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
};

Document& document(int transactions) {
  static std::map<int, std::unique_ptr<Document>> opened;
  if (opened.empty()) pv::bench::beforeApplicationEnds([] { opened.clear(); });
  std::unique_ptr<Document>& slot = opened[transactions];
  if (!slot) slot = std::make_unique<Document>(transactions);
  return *slot;
}

// Through the streams' own watches: the first list of each, delivered here.
// One iteration, the first read of the run: a later one would find the pages
// of the lists before already mapped, and their heap perhaps not yet freed.
void BM_WholeLedgerRecords(benchmark::State& state) {
  Document& d = document(static_cast<int>(state.range(0)));
  pv::AppDatabase& db = *d.db;
  double heapPerTransaction = 0;
  std::size_t transactions = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    pv::SharedRows<pv::LedgerTransaction> all;
    std::vector<pv::LedgerSplit> splits;
    std::vector<pv::LedgerTagLink> tags;
    int delivered = 0;
    {
      const pv::WatchSubscription a = pv::watchAllTransactions(db).subscribe(
          {[&](const pv::SharedRows<pv::LedgerTransaction>& list) { all = list, ++delivered; }, {}, {}});
      const pv::WatchSubscription b = pv::watchSplits(db).subscribe(
          {[&](const std::vector<pv::LedgerSplit>& list) { splits = list, ++delivered; }, {}, {}});
      const pv::WatchSubscription c = pv::watchTransactionTags(db).subscribe(
          {[&](const std::vector<pv::LedgerTagLink>& list) { tags = list, ++delivered; }, {}, {}});
      pv::bench::turnUntil([&] { return delivered == 3; });
    }
    // The watches are gone: what is left is the lists this side holds.
    db.run<void>([](pv::Connection&) {}).waitForFinished();
    transactions = all.size();
    heapPerTransaction = static_cast<double>(heapInUse() - before) / static_cast<double>(transactions);
    state.PauseTiming();
    all = {};
    splits = {};
    tags = {};
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(transactions);
  state.counters["heap_bytes_per_transaction"] = heapPerTransaction;
  state.counters["transaction_record_bytes"] = sizeof(pv::LedgerTransaction);
  state.counters["split_record_bytes"] = sizeof(pv::LedgerSplit);
}
BENCHMARK(BM_WholeLedgerRecords)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WholeLedgerRaw(benchmark::State& state) {
  Document& d = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const qint64 sum = d.db->run<qint64>([](pv::Connection& c) { return readAll(c); }).result();
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WholeLedgerRaw)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
