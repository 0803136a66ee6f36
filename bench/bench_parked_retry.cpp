// The retry of parked incoming records at a pull: chains of depth 3 whose
// stamps run against their dependencies (each child parked before its
// parent, by stamp), so each pass settles one level. Reports the passes
// (goal: the depth plus the one without progress) and the rows per second
// at 5,001 and 50,001 rows, which stay alike when the cost is linear in the
// rows. The apply operation is scripted: a record applies once the record
// it needs has left the parked table.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <QTemporaryDir>

#include "bench/bench_services.h"
#include "cloud/sync/parked_applies.h"
#include "cloud/sync/retry_parked.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"

namespace {

constexpr int kDepth = 3;

struct Document {
  Document() { db = pv::bench::openBenchDocument(folder.filePath(QStringLiteral("bench.pvdb")), true, services); }
  ~Document() { db->close().waitForFinished(); }

  // `chains` chains of kDepth records; the leaf has the oldest stamp.
  void park(int chains) {
    db->transaction<void>([chains](pv::TransactionContext& tx) {
        tx.connection().execute("DELETE FROM sync_pending_apply;");
        qint64 stamp = 1'000'000;
        for (int chain = 0; chain < chains; ++chain) {
          for (int level = kDepth - 1; level >= 0; --level) {
            pv::OrderedJson row;
            row["needs"] = level == 0 ? std::string() : "c" + std::to_string(chain) + "l" + std::to_string(level - 1);
            (void)pv::park(tx, QStringLiteral("Trip"), QStringLiteral("c%1l%2").arg(chain).arg(level), stamp++, row,
                           pv::ParkReason::missingParent, std::nullopt);
          }
        }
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

pv::ApplyOutcome scriptedApply(pv::TransactionContext& tx, const QString&, const QString& uid,
                               const pv::OrderedJson& row, qint64 stampMillis, bool) {
  const std::string& needs = row.at("needs").get_ref<const std::string&>();
  if (!needs.empty()) {
    pv::CachedStatement waiting = tx.connection().prepareCached(
        std::string_view("SELECT 1 FROM sync_pending_apply WHERE record_uid = ?"));
    waiting->bind(1, QString::fromStdString(needs));
    if (waiting->step()) return pv::ApplyOutcome::parked(QStringLiteral("missingParent"));
  }
  (void)pv::clearSettledRecord(tx.connection(), uid, stampMillis);
  return pv::ApplyOutcome::applied(stampMillis / 1000);
}

void BM_RetryOfParkedChains(benchmark::State& state) {
  Document& doc = document();
  const int chains = static_cast<int>(state.range(0));
  int passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    doc.park(chains);
    state.ResumeTiming();
    const pv::RetryResult result =
        doc.db->transaction<pv::RetryResult>([&doc](pv::TransactionContext& tx) {
              return pv::retryParkedApplies(*doc.db, tx, scriptedApply);
            }).result();
    passes = result.passes;
    if (result.applied.size() != static_cast<std::size_t>(chains) * kDepth) state.SkipWithError("not all applied");
  }
  state.counters["passes"] = passes;
  state.counters["rows"] = chains * kDepth;
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(chains) * kDepth *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RetryOfParkedChains)->Arg(1'667)->Arg(16'667)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
