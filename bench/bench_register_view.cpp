// Selecting an account in the generated documents of 100,000 and 1,000,000
// transactions until its register view is ready: from nothing (a fresh
// state graph on the open document) and with the document's lists already
// watched (another account's register was showing); then one edit of a line
// until the view shows it; beside a plain SQLite read of the account's rows.
// The documents are the cached ones of $PV_BENCH_CACHE, copied so that the
// edits leave them alone.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/event_loop_main.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"

namespace {

struct Document {
  QTemporaryDir folder;
  QString path;
  qint64 account = 0;  // the one with the most transactions
  qint64 other = 0;
};

Document& document(int transactions) {
  static std::map<int, std::unique_ptr<Document>> made;
  std::unique_ptr<Document>& slot = made[transactions];
  if (slot) return *slot;
  slot = std::make_unique<Document>();
  Document& d = *slot;
  d.path = QDir(d.folder.path()).filePath(QStringLiteral("view.pvdb"));
  pv::bench::copyGeneratedDocument(transactions, d.path);
  pv::bench::OpenedBenchDocument open(d.path);
  const auto [account, other] = open.db->run<std::pair<qint64, qint64>>([](pv::Connection& c) {
                                      pv::Statement select = c.prepare(
                                          "SELECT account_id FROM transactions WHERE deleted_at IS NULL "
                                          "GROUP BY account_id ORDER BY count(*) DESC LIMIT 2");
                                      (void)select.step();
                                      const qint64 first = select.row().integer(0);
                                      (void)select.step();
                                      return std::pair(first, select.row().integer(0));
                                    })
                                    .result();
  d.account = account;
  d.other = other;
  return d;
}

Document& document(const benchmark::State& state) { return document(static_cast<int>(state.range(0))); }

struct Open : pv::bench::OpenedBenchDocument {
  explicit Open(const Document& d) : OpenedBenchDocument(d.path) {}
};

void show(pv::StateContainer& container, const Open& open, const Document& d) {
  container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
}

// Selects the account and turns the loop until its view has lines.
std::size_t select(pv::StateContainer& container, qint64 account, pv::StateSubscription& view) {
  container.controller(pv::selectedAccountIdProvider).set(account);
  view = container.listen(pv::registerViewProvider, account, [](const auto*, const auto&) {});
  pv::bench::turnUntil([&] { return container.read(pv::registerViewProvider, account).hasData(); });
  return container.read(pv::registerViewProvider, account).value().data.rows->size();
}

// Until the work the graph left on the document's worker is done and its
// answers are delivered.
void settle(const Open& open) {
  pv::bench::waitFor(open.db->transaction<void>([](pv::TransactionContext&) {}));
  pv::bench::turnPastPostedEvents();
}

void BM_SelectAccountInAFreshGraph(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  std::size_t rows = 0;
  for (auto _ : state) {
    auto container = std::make_unique<pv::StateContainer>();
    show(*container, open, d);
    pv::StateSubscription view;
    rows = select(*container, d.account, view);
    state.PauseTiming();
    view.cancel();
    container.reset();
    settle(open);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_SelectAccountWithTheListsWatched(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  pv::StateContainer container;
  show(container, open, d);
  pv::StateSubscription shown;
  (void)select(container, d.other, shown);
  settle(open);
  std::size_t rows = 0;
  for (auto _ : state) {
    pv::StateSubscription view;
    rows = select(container, d.account, view);
    state.PauseTiming();
    view.cancel();
    settle(open);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_EditALineUntilTheViewShowsIt(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  pv::StateContainer container;
  show(container, open, d);
  pv::StateSubscription view;
  (void)select(container, d.account, view);
  settle(open);
  const pv::RegisterRowList first = container.read(pv::registerViewProvider, d.account).value().data.rows;
  const qint64 edited = first->at(first->size() / 2).id;
  // Every run writes a comment no earlier run wrote: an equal one would
  // change nothing and never be shown.
  static int cents = 0;
  for (auto _ : state) {
    const pv::RegisterRowList before = container.read(pv::registerViewProvider, d.account).value().data.rows;
    const int written = ++cents;
    open.db
        ->transaction<int>([edited, written](pv::TransactionContext& tx) {
          pv::Statement update = tx.connection().prepare("UPDATE transactions SET comment = ?1 WHERE id = ?2");
          update.bind(1, pv::SqlValue(QStringLiteral("edit %1").arg(written)));
          update.bind(2, pv::SqlValue(edited));
          update.run();
          tx.connection().noteWritten(QStringLiteral("transactions"));
          return 0;
        })
        .waitForFinished();
    pv::bench::turnUntil(
        [&] { return container.read(pv::registerViewProvider, d.account).value().data.rows != before; });
  }
  state.counters["rows"] = static_cast<double>(first->size());
}

// The account's rows read and mapped on the worker, without the state graph.
void BM_RawAccountRead(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  const QString sql = pv::transactionsForAccountSql(false);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = open.db
               ->run<std::size_t>([&open, &sql, &d](pv::Connection& c) {
                 pv::Statement select = c.prepare(sql);
                 select.bind(1, pv::SqlValue(d.account));
                 std::size_t count = 0;
                 while (select.step()) {
                   benchmark::DoNotOptimize(open.db->transactions().map(select.row()));
                   ++count;
                 }
                 return count;
               })
               .result();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(100'000)->Arg(1'000'000); }

BENCHMARK(BM_RawAccountRead)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectAccountInAFreshGraph)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectAccountWithTheListsWatched)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditALineUntilTheViewShowsIt)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
