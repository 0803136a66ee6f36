// Selecting an account in a document of 100,000 generated transactions until
// its register view is ready: from nothing (a fresh state graph on the open
// document) and with the document's lists already watched (another
// account's register was showing); then one edit of a line until the view
// shows it. The document is generated once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "app/state/app_state.h"
#include "app/state/document_session.h"
#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"

namespace {

struct Document {
  QTemporaryDir folder;
  QString path;
  qint64 account = 0;  // the one with the most transactions
  qint64 other = 0;
};

Document& document() {
  static Document made;
  static const bool filled = [] {
    made.path = QDir(made.folder.path()).filePath(QStringLiteral("view.pvdb"));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(made.path, false, services);
    pv::DocumentShape shape;
    shape.transactions = 100'000;
    (void)pv::generateDocument(*db, shape);
    const auto [account, other] = db->run<std::pair<qint64, qint64>>([](pv::Connection& c) {
                                        pv::Statement select = c.prepare(
                                            "SELECT account_id FROM transactions WHERE deleted_at IS NULL "
                                            "GROUP BY account_id ORDER BY count(*) DESC LIMIT 2");
                                        (void)select.step();
                                        const qint64 first = select.row().integer(0);
                                        (void)select.step();
                                        return std::pair(first, select.row().integer(0));
                                      })
                                      .result();
    made.account = account;
    made.other = other;
    db->close().waitForFinished();
    return true;
  }();
  (void)filled;
  return made;
}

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
  while (!container.read(pv::registerViewProvider, account).hasData()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return container.read(pv::registerViewProvider, account).value().data.rows->size();
}

void settle() {
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_SelectAccountInAFreshGraph(benchmark::State& state) {
  const Document& d = document();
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
    settle();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_SelectAccountWithTheListsWatched(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  show(container, open, d);
  pv::StateSubscription shown;
  (void)select(container, d.other, shown);
  settle();
  std::size_t rows = 0;
  for (auto _ : state) {
    pv::StateSubscription view;
    rows = select(container, d.account, view);
    state.PauseTiming();
    view.cancel();
    settle();
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_EditALineUntilTheViewShowsIt(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  show(container, open, d);
  pv::StateSubscription view;
  (void)select(container, d.account, view);
  settle();
  const pv::RegisterRowList first = container.read(pv::registerViewProvider, d.account).value().data.rows;
  const qint64 edited = first->at(first->size() / 2).id;
  int cents = 0;
  for (auto _ : state) {
    const pv::RegisterRowList before = container.read(pv::registerViewProvider, d.account).value().data.rows;
    ++cents;
    open.db
        ->transaction<int>([edited, cents](pv::TransactionContext& tx) {
          pv::Statement update = tx.connection().prepare("UPDATE transactions SET comment = ?1 WHERE id = ?2");
          update.bind(1, pv::SqlValue(QStringLiteral("edit %1").arg(cents)));
          update.bind(2, pv::SqlValue(edited));
          update.run();
          tx.connection().noteWritten(QStringLiteral("transactions"));
          return 0;
        })
        .waitForFinished();
    while (container.read(pv::registerViewProvider, d.account).value().data.rows == before) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  state.counters["rows"] = static_cast<double>(first->size());
}

BENCHMARK(BM_SelectAccountInAFreshGraph)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectAccountWithTheListsWatched)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditALineUntilTheViewShowsIt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
