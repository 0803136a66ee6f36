// The register's watch of one account (the largest): its first list at
// 10,000, 100,000 and 1,000,000 transactions beside the same statement read
// raw; the list of all transactions once an inline edit commits, at each
// size (re-reading the written row into a list that shares the others, or
// every row), beside the raw statements of that re-read; and in the
// document of 100,000 once an inline edit commits: the change notice (the commit to the re-run query starting on the worker), the
// new list (the commit to the list arriving on this thread), and the parts of
// one re-run on the worker (the statement alone, the statement with the row
// mapping, the comparison with the last list, a copy of the list). The
// documents are the generated ones of $PV_BENCH_CACHE (made when missing),
// copied so that the edits leave the cached files alone. Run it with TZ set
// and unset: the local-time conversions of the row mapping differ.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/watch.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"

namespace {

using Clock = std::chrono::steady_clock;

qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// A private copy of the cached generated document of `transactions`.
class GeneratedDocument {
 public:
  explicit GeneratedDocument(int transactions) {
    path_ = QDir(folder_.path()).filePath(QStringLiteral("refetch.pvdb"));
    pv::bench::copyGeneratedDocument(transactions, path_);
  }
  [[nodiscard]] const QString& path() const { return path_; }

 private:
  QTemporaryDir folder_;
  QString path_;
};

// One copy per size for the whole run; the first open of a copy makes the
// indexes that a document written by an older build lacks.
GeneratedDocument& generatedDocument(int transactions) {
  static std::map<int, std::unique_ptr<GeneratedDocument>> made;
  std::unique_ptr<GeneratedDocument>& slot = made[transactions];
  if (!slot) slot = std::make_unique<GeneratedDocument>(transactions);
  return *slot;
}

using Target = pv::bench::LargestAccount;

struct Open {
  explicit Open(int transactions = 100'000)
      : db(pv::bench::openBenchDocument(generatedDocument(transactions).path(), false, services)),
        target(pv::bench::largestAccountOf(*db)) {}

  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
  Target target;

  ~Open() { db->close().waitForFinished(); }

  // One committed one-row edit, as the register's inline edit makes it.
  // The target's state flips from what the file holds: the copy outlives
  // each run, and a write of the state it already has would tell no watch.
  void editOnce() {
    const qint64 id = target.transaction;
    const bool cleared = db->run<bool>([id](pv::Connection& c) {
                             pv::Statement select = c.prepare(QStringLiteral("SELECT state FROM transactions WHERE id = ?1"));
                             select.bind(1, id);
                             return select.step() && select.row().integer(0) ==
                                                         static_cast<qint64>(pv::code(pv::TransactionState::cleared));
                           }).result();
    pv::setTransactionState(*db, id, cleared ? pv::TransactionState::uncleared : pv::TransactionState::cleared)
        .waitForFinished();
  }
};

void BM_FirstList(benchmark::State& state) {
  Open open(static_cast<int>(state.range(0)));
  std::size_t rows = 0;
  for (auto _ : state) {
    bool delivered = false;
    const pv::WatchSubscription subscription =
        pv::watchTransactionsForAccount(*open.db, open.target.account)
            .subscribe({[&](const std::vector<pv::Transaction>& list) {
                          rows = list.size();
                          delivered = true;
                        },
                        {},
                        {}});
    pv::bench::turnUntil([&] { return delivered; });
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// From the commit of the edit (the database's listener of committed writes,
// told on the worker right after the commit) to the new list on this thread.
// Times each of the state's one-row edits from its commit to the watch's
// next delivery on this thread; gives the length of the last list delivered.
template <class List>
std::size_t timeEditsUntilDelivered(benchmark::State& state, Open& open, const pv::Watch<List>& watch) {
  std::atomic<qint64> committedAt = 0;
  pv::TablesChangedSubscription listening =
      open.db->listenToTablesChanged([&](const std::set<QString>&) { committedAt = nowNs(); });
  int deliveries = 0;
  qint64 deliveredAt = 0;
  std::size_t rows = 0;
  const pv::WatchSubscription subscription = watch.subscribe({[&](const List& list) {
                                                                deliveredAt = nowNs();
                                                                rows = list.size();
                                                                ++deliveries;
                                                              },
                                                              {},
                                                              {}});
  pv::bench::turnUntil([&] { return deliveries == 1; });
  for (auto _ : state) {
    const int before = deliveries;
    open.editOnce();
    pv::bench::turnUntil([&] { return deliveries > before; });
    state.SetIterationTime(static_cast<double>(deliveredAt - committedAt) / 1e9);
  }
  listening.stop();
  return rows;
}

void BM_ResentListAfterOneEdit(benchmark::State& state) {
  Open open;
  (void)timeEditsUntilDelivered(state, open, pv::watchTransactionsForAccount(*open.db, open.target.account));
  state.counters["rows"] = static_cast<double>(open.target.rows);
}

// From the commit to the re-run query starting on the worker.
void BM_ChangeNotice(benchmark::State& state) {
  Open open;
  std::atomic<qint64> committedAt = 0;
  std::atomic<qint64> fetchedAt = 0;
  std::atomic<int> fetches = 0;
  pv::TablesChangedSubscription listening =
      open.db->listenToTablesChanged([&](const std::set<QString>&) { committedAt = nowNs(); });
  const pv::WatchSubscription subscription =
      open.db->watches()
          .watch<int>({QStringLiteral("transactions")},
                      [&](pv::Connection&) {
                        fetchedAt = nowNs();
                        return ++fetches;
                      })
          .subscribe({});
  // Its first fetch was queued on subscribing: a task behind it ends after it.
  open.db->run<void>([](pv::Connection&) {}).waitForFinished();
  for (auto _ : state) {
    const int before = fetches;
    open.editOnce();
    // The worker's queue alone: this thread's loop need not turn.
    for (int round = 0; round < 100 && fetches == before; ++round) {
      open.db->run<void>([](pv::Connection&) {}).waitForFinished();
    }
    if (fetches == before) {
      state.SkipWithError("the re-fetch waited for this thread's event loop");
      break;
    }
    state.SetIterationTime(static_cast<double>(fetchedAt - committedAt) / 1e9);
  }
  listening.stop();
}

// The list of all transactions (10,000, 100,000, 1,000,000) from the
// commit of a one-row edit to the new list on this thread: through
// watchAllTransactions, which re-reads the written row alone and shares the
// other rows' chunks with the list before (0), and through a watch that
// reads every row again (1).
void BM_AllTransactionsAfterOneEdit(benchmark::State& state) {
  Open open(static_cast<int>(state.range(0)));
  pv::AppDatabase& db = *open.db;
  const pv::Watch<pv::SharedRows<pv::LedgerTransaction>> watch =
      state.range(1) == 0 ? pv::watchAllTransactions(db)
                          : db.watches().watch<pv::SharedRows<pv::LedgerTransaction>>(
                                {QStringLiteral("transactions")}, [&db](pv::Connection& c) {
                                  pv::Statement select =
                                      c.prepare(QStringLiteral("SELECT * FROM transactions WHERE deleted_at IS NULL"));
                                  pv::SharedRows<pv::LedgerTransaction>::Builder rows;
                                  const pv::LedgerTransactionMapping ledger(db.transactions());
                                  while (select.step()) rows.push(ledger.map(select.row()));
                                  return std::move(rows).take();
                                });
  const std::size_t rows = timeEditsUntilDelivered(state, open, watch);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetLabel(state.range(1) == 0 ? "written rows" : "every row");
}

// The raw pair of that re-read, on the worker: the written row's statement
// with every column touched, and the table's row count that tells a row
// gone unreported.
void BM_RawWrittenRowRead(benchmark::State& state) {
  Open open(static_cast<int>(state.range(0)));
  const qint64 id = open.target.transaction;
  for (auto _ : state) {
    const double seconds = open.db->run<double>([id](pv::Connection& c) {
        const Clock::time_point start = Clock::now();
        pv::Statement one = c.prepare(QStringLiteral("SELECT * FROM transactions WHERE id = ?1"));
        one.bind(1, id);
        std::size_t bytes = 0;
        while (one.step()) {
          const pv::ResultRow& row = one.row();
          for (int column = 0; column < row.columnCount(); ++column) bytes += row.utf8(column).size();
        }
        pv::Statement count = c.prepare(QStringLiteral("SELECT count(*) FROM transactions"));
        if (count.step()) bytes += static_cast<std::size_t>(count.row().integer(0));
        benchmark::DoNotOptimize(bytes);
        return std::chrono::duration<double>(Clock::now() - start).count();
      }).result();
    state.SetIterationTime(seconds);
  }
}

// The parts of one re-run, each timed on the worker.
enum class Part { statement, statementAndMapping, comparison, copy };

std::vector<pv::Transaction> accountList(pv::AppDatabase& db, pv::Connection& c, qint64 account, bool map,
                                         qint64* stepped = nullptr) {
  pv::Statement select = c.prepare(pv::transactionsForAccountSql(false));
  select.bind(1, account);
  std::vector<pv::Transaction> rows;
  qint64 count = 0;
  while (select.step()) {
    ++count;
    if (map) rows.push_back(db.transactions().map(select.row()));
  }
  if (stepped != nullptr) *stepped = count;
  return rows;
}

void BM_RefetchPart(benchmark::State& state) {
  const auto part = static_cast<Part>(state.range(0));
  Open open;
  pv::AppDatabase& db = *open.db;
  const qint64 account = open.target.account;
  std::vector<pv::Transaction> last = db.run<std::vector<pv::Transaction>>([&](pv::Connection& c) {
      return accountList(db, c, account, true);
    }).result();
  open.editOnce();
  const std::vector<pv::Transaction> next = db.run<std::vector<pv::Transaction>>([&](pv::Connection& c) {
      return accountList(db, c, account, true);
    }).result();
  for (auto _ : state) {
    const double seconds = db.run<double>([&](pv::Connection& c) {
        const Clock::time_point start = Clock::now();
        switch (part) {
          case Part::statement: {
            qint64 stepped = 0;
            (void)accountList(db, c, account, false, &stepped);
            benchmark::DoNotOptimize(stepped);
            break;
          }
          case Part::statementAndMapping:
            benchmark::DoNotOptimize(accountList(db, c, account, true));
            break;
          case Part::comparison: {
            const bool same = last == next;
            benchmark::DoNotOptimize(same);
            break;
          }
          case Part::copy: {
            const auto copied = std::make_shared<const std::vector<pv::Transaction>>(next);
            benchmark::DoNotOptimize(copied);
            break;
          }
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
      }).result();
    state.SetIterationTime(seconds);
  }
  static const char* const names[] = {"statement", "statement+mapping", "comparison", "copy"};
  state.SetLabel(names[state.range(0)]);
}

// The same statement read without the engine or the row mapping: every
// column of every row touched on the worker, the pair the first list is
// measured against at each size.
// The second argument, when not 0, is a page cache of that many MiB in place
// of the document's: whether a cache the size of the file keeps the read
// linear once the file outgrows the usual one.
void BM_RawAccountStatement(benchmark::State& state) {
  Open open(static_cast<int>(state.range(0)));
  const qint64 account = open.target.account;
  if (const qint64 cacheMiB = state.range(1); cacheMiB > 0) {
    open.db->run<void>([cacheMiB](pv::Connection& c) {
        c.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(cacheMiB * 1024));
      }).waitForFinished();
  }
  for (auto _ : state) {
    const double seconds = open.db->run<double>([account](pv::Connection& c) {
        const Clock::time_point start = Clock::now();
        pv::Statement select = c.prepare(pv::transactionsForAccountSql(false));
        select.bind(1, account);
        std::size_t bytes = 0;
        while (select.step()) {
          const pv::ResultRow& row = select.row();
          for (int column = 0; column < row.columnCount(); ++column) bytes += row.utf8(column).size();
        }
        benchmark::DoNotOptimize(bytes);
        return std::chrono::duration<double>(Clock::now() - start).count();
      }).result();
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_FirstList)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawAccountStatement)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0}})
    ->Args({1'000'000, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ResentListAfterOneEdit)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AllTransactionsAfterOneEdit)
    ->ArgsProduct({{10'000, 100'000, 1'000'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RawWrittenRowRead)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ChangeNotice)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_RefetchPart)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
