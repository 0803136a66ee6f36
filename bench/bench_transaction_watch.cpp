// The register's watch of one account's transactions in a document of
// 100,000 transactions (12 accounts, split lines, tags, schedules): the first
// list after subscribing, and the list delivered again after one edit of one
// of the account's transactions (the stamped write, the change notice, the
// re-run query and the delivery on this thread), and that edit alone. The
// document is generated
// once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "bench/document_generator.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/access/transactions/transactions.h"
#include "database/engine/connection.h"
#include "database/database.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/transactions_table.h"

namespace {

class LargeDocument {
 public:
  LargeDocument() {
    path_ = QDir(folder_.path()).filePath(QStringLiteral("watch.pvdb"));
    pv::bench::BenchServices services;
    QElapsedTimer timer;
    timer.start();
    auto db = pv::bench::openBenchDocument(path_, false, services);
    pv::DocumentShape shape;
    shape.transactions = 100'000;
    shape.investments = 10;
    const pv::GeneratedDocument made = pv::generateDocument(*db, shape);
    db->close().waitForFinished();
    std::fprintf(stderr, "generated %lld transactions, %lld splits, %lld tags in %.1f s\n",
                 static_cast<long long>(made.transactions), static_cast<long long>(made.splits),
                 static_cast<long long>(made.transactionTags), static_cast<double>(timer.elapsed()) / 1000.0);
  }

  [[nodiscard]] const QString& path() const { return path_; }

 private:
  QTemporaryDir folder_;
  QString path_;
};

LargeDocument& largeDocument() {
  static LargeDocument document;
  return document;
}

using Target = pv::bench::LargestAccount;

void BM_AccountWatchFirstList(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(largeDocument().path(), false, services);
  const Target target = pv::bench::largestAccountOf(*db);
  std::size_t rows = 0;
  for (auto _ : state) {
    bool delivered = false;
    const pv::WatchSubscription subscription = pv::watchTransactionsForAccount(*db, target.account)
                                                   .subscribe({[&](const std::vector<pv::Transaction>& list) {
                                                     rows = list.size();
                                                     delivered = true;
                                                   },
                                                                {},
                                                                {}});
    pv::bench::turnUntil([&] { return delivered; });
  }
  state.counters["rows"] = static_cast<double>(rows);
  db->close().waitForFinished();
}

void BM_AccountWatchAfterOneEdit(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(largeDocument().path(), false, services);
  const Target target = pv::bench::largestAccountOf(*db);
  int deliveries = 0;
  const pv::WatchSubscription subscription =
      pv::watchTransactionsForAccount(*db, target.account).subscribe({[&](const std::vector<pv::Transaction>&) {
        ++deliveries;
      },
                                                                                 {},
                                                                                 {}});
  pv::bench::turnUntil([&] { return deliveries == 1; });
  bool cleared = false;
  for (auto _ : state) {
    const int before = deliveries;
    cleared = !cleared;
    pv::setTransactionState(*db, target.transaction,
                            cleared ? pv::TransactionState::cleared : pv::TransactionState::uncleared)
        .waitForFinished();
    pv::bench::turnUntil([&] { return deliveries > before; });
  }
  state.counters["rows"] = static_cast<double>(target.rows);
  db->close().waitForFinished();
}

// The edit alone, without a watch: what the re-emission adds to it.
void BM_OneEditWithoutWatch(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(largeDocument().path(), false, services);
  const Target target = pv::bench::largestAccountOf(*db);
  bool cleared = false;
  for (auto _ : state) {
    cleared = !cleared;
    pv::setTransactionState(*db, target.transaction,
                            cleared ? pv::TransactionState::cleared : pv::TransactionState::uncleared)
        .waitForFinished();
  }
  db->close().waitForFinished();
}

BENCHMARK(BM_AccountWatchFirstList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AccountWatchAfterOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneEditWithoutWatch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
