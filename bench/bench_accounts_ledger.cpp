// The accounts ledger of 50 accounts over 100,000 generated transactions:
// one rebuild from the loaded lists (balances, summary and the sections of
// the page), and one edit of a transaction until the watched ledger shows
// it. The document is generated once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/stream_value.h"
#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "ledger/accounts/accounts_ledger.h"
#include "ledger/accounts/accounts_ledger_state.h"

namespace {

struct Document {
  QTemporaryDir folder;
  QString path;
  qint64 edited = 0;  // a transaction in the middle of the ids
};

Document& document() {
  static Document made;
  static const bool filled = [] {
    made.path = QDir(made.folder.path()).filePath(QStringLiteral("ledger.pvdb"));
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(made.path, false, services);
    pv::DocumentShape shape;
    shape.accounts = 50;
    shape.transactions = 100'000;
    (void)pv::generateDocument(*db, shape);
    made.edited = db->run<qint64>([](pv::Connection& c) {
                      pv::Statement select = c.prepare("SELECT id FROM transactions WHERE deleted_at IS NULL "
                                                       "ORDER BY id LIMIT 1 OFFSET 50000");
                      (void)select.step();
                      return select.row().integer(0);
                    }).result();
    db->close().waitForFinished();
    return true;
  }();
  (void)filled;
  return made;
}

struct Open : pv::bench::OpenedBenchDocument {
  explicit Open(const Document& d) : OpenedBenchDocument(d.path) {}
};

const pv::ComputedProvider<std::shared_ptr<const pv::AccountsLedger>> benchLedger(
    QStringLiteral("benchLedger"), [](pv::Ref& ref) -> std::shared_ptr<const pv::AccountsLedger> {
      const pv::AsyncValue<std::vector<pv::Account>>& accounts = ref.watch(pv::accountsStreamProvider);
      if (!accounts.hasData()) return nullptr;
      return std::make_shared<const pv::AccountsLedger>(pv::watchAccountsLedger(ref, accounts.value()));
    });

bool loaded(pv::StateContainer& container) {
  return container.read(pv::allTransactionsStreamProvider).hasData() &&
         container.read(pv::splitsStreamProvider).hasData() && container.read(pv::accountsStreamProvider).hasData() &&
         container.read(pv::currenciesStreamProvider).hasData();
}

void untilLoaded(pv::StateContainer& container) {
  pv::bench::turnUntil([&] { return loaded(container) && container.read(benchLedger) != nullptr; });
}

// Until the work the graph left on the document's worker is done and its
// answers are delivered.
void settle(const Open& open) {
  pv::bench::waitFor(open.db->transaction<void>([](pv::TransactionContext&) {}));
  pv::bench::turnPastPostedEvents();
}

// The document in the graph and its ledger watched, every list delivered.
pv::StateSubscription watchTheLedger(pv::StateContainer& container, const Open& open, const Document& d) {
  container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
  pv::StateSubscription ledger = container.listen(benchLedger, [](const auto*, const auto&) {});
  untilLoaded(container);
  settle(open);
  return ledger;
}

void BM_RebuildTheLedgerFromLoadedLists(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  const pv::StateSubscription ledger = watchTheLedger(container, open, d);
  const std::vector<pv::Account> accounts = container.read(pv::accountsStreamProvider).value();
  const pv::SharedRows<pv::LedgerTransaction> transactions = container.read(pv::allTransactionsStreamProvider).value();
  const std::vector<pv::LedgerSplit> splits = container.read(pv::splitsStreamProvider).value();
  std::size_t sections = 0;
  for (auto _ : state) {
    const pv::AccountBalances balances = pv::accountBalances(accounts, transactions, {}, splits, {});
    pv::AccountsLedgerInputs in;
    in.accounts = accounts;
    in.balances = &balances;
    const pv::AccountsLedger built = pv::makeAccountsLedger(std::move(in));
    sections = built.sections(pv::AccountGroupBy::accountType, {}, pv::englishAccountSectionTexts()).size();
    benchmark::DoNotOptimize(sections);
  }
  state.counters["accounts"] = static_cast<double>(accounts.size());
  state.counters["transactions"] = static_cast<double>(transactions.size());
}

void BM_EditATransactionUntilTheLedgerShowsIt(benchmark::State& state) {
  const Document& d = document();
  Open open(d);
  pv::StateContainer container;
  const pv::StateSubscription ledger = watchTheLedger(container, open, d);
  int cents = 0;
  for (auto _ : state) {
    const std::shared_ptr<const pv::AccountsLedger> before = container.read(benchLedger);
    ++cents;
    pv::bench::waitFor(pv::bench::writeAmount(*open.db, d.edited, cents));
    pv::bench::turnUntil([&] { return container.read(benchLedger) != before; });
  }
}

BENCHMARK(BM_RebuildTheLedgerFromLoadedLists)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditATransactionUntilTheLedgerShowsIt)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
