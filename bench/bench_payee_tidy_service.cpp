// The payee tidy on a generated document of 100,000 transactions whose
// payees carry bank noise (prefixes, card masks, store numbers), so that
// they merge into a few dozen: the plan, the apply in one transaction and
// the undo, each timed alone (the tidy dialog waits on each; goal under 2 s).
// Beside them, one raw UPDATE per changed transaction, by id, setting the
// same payee and comment in one transaction: "ratio" is the apply's time
// over it. The generated document is cached (see cached_documents.h).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <stdexcept>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/event_loop_main.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "ledger/payees/payee_tidy_service.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A copy of the generated document with noisy payee names.
std::unique_ptr<pv::AppDatabase> noisyCopy(const QString& to, pv::bench::BenchServices& services) {
  const QString from = pv::bench::cachedGeneratedDocument(100'000);
  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(to + QString::fromLatin1(suffix));
  if (!QFile::copy(from, to)) throw std::runtime_error("could not copy the generated document");
  auto db = pv::bench::openBenchDocument(to, false, services);
  db->run<void>([](pv::Connection& connection) {
      connection.execute(
          "UPDATE payees SET name = "
          "CASE id % 4 WHEN 0 THEN 'POS DEBIT ' WHEN 1 THEN 'SQ *' WHEN 2 THEN 'CHECKCARD ' ELSE '' END || "
          "CASE id % 12 WHEN 0 THEN 'STARBUCKS' WHEN 1 THEN 'Whole Foods Market' WHEN 2 THEN 'SHELL OIL' "
          "WHEN 3 THEN 'Trader Joe''s' WHEN 4 THEN 'COMCAST' WHEN 5 THEN 'Spotify USA' WHEN 6 THEN 'Home Depot' "
          "WHEN 7 THEN 'UBER TRIP' WHEN 8 THEN 'NETFLIX.COM' WHEN 9 THEN 'Corner Shop' WHEN 10 THEN 'Blue Bottle' "
          "ELSE 'Amazon Mktplace' END || ' ' || (id % 40) || "
          "CASE id % 3 WHEN 0 THEN ' #' || (1000 + id) WHEN 1 THEN ' XXXX' || (1000 + id) ELSE '' END || ' WA'");
    }).waitForFinished();
  return db;
}

void BM_PayeeTidyService(benchmark::State& state) {
  QTemporaryDir folder;
  pv::bench::BenchServices services;
  auto db = noisyCopy(QDir(folder.path()).filePath(QStringLiteral("tidy.pvdb")), services);
  pv::DocumentPayeeTidyService service(*db);
  double plan = 0;
  double apply = 0;
  double undo = 0;
  qint64 changed = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const pv::PayeeTidyPlan planned = service.plan().result();
    plan += secondsSince(start);
    start = std::chrono::steady_clock::now();
    changed = service.apply(planned).result().transactionsChanged;
    const double applied = secondsSince(start);
    apply += applied;
    start = std::chrono::steady_clock::now();
    if (service.undoLast().result() != changed) state.SkipWithError("the undo restored another number");
    undo += secondsSince(start);
    state.SetIterationTime(applied);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["changed"] = static_cast<double>(changed);
  state.counters["plan_ms"] = plan * 1e3 / iterations;
  state.counters["apply_ms"] = apply * 1e3 / iterations;
  state.counters["undo_ms"] = undo * 1e3 / iterations;

  // The raw form of the apply's transaction writes, on the planned changes.
  const pv::PayeeTidyPlan planned = service.plan().result();
  const auto start = std::chrono::steady_clock::now();
  db->run<void>([&planned](pv::Connection& connection) {
      connection.execute("BEGIN IMMEDIATE;");
      pv::Statement update = connection.prepare("UPDATE transactions SET payee_id = ?, comment = ? WHERE id = ?");
      for (const pv::TidyTransactionChange& change : planned.changes) {
        update.bind(1, planned.groups[std::size_t(change.groupIndex)].keepPayeeId);
        update.bind(2, change.memo);
        update.bind(3, change.transactionId);
        update.run();
        update.reset();
      }
      connection.execute("COMMIT;");
    }).waitForFinished();
  const double raw = secondsSince(start);
  state.counters["raw_ms"] = raw * 1e3;
  state.counters["ratio"] = apply / iterations / raw;
  db->close().waitForFinished();
}
BENCHMARK(BM_PayeeTidyService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
