// The home dashboard's gathering pass over a generated document of 100,000
// transactions and 5,000 trades: a change of "now" until the page shows the
// new figures (snapshot on the UI thread, figures off it, cards laid out and
// painted), the figures alone from one snapshot, and beside them a raw SQL
// aggregate of the same rows (balances per account and this month's income
// and expense). The figures take in the activity cards' (recent rows, the
// twelve months' cash flow, the net-worth trend with its month-end
// valuations, which a change of the investment lists makes anew). Goal:
// under 0.2 s from the change to the redrawn page, the UI thread's share
// ("ui_thread_ms") under a frame. BM_TransactionListCopy is what a copy of
// the transaction list costs, shared and flat;
// BM_TransactionEditUntilRedrawn is a stored edit of one transaction until
// the page shows it, with the UI thread's CPU time over the whole change and
// its longest single turn of the event loop, and the wall time split into
// the database's refetch ("list_ms"), the snapshot, the figures computed
// off the UI thread, the cards brought up to date and the paint. The ...At
// pair runs the edit and the raw aggregate in copies of the generated
// documents of 10,000, 100,000 and 1,000,000 transactions, and beside them
// BM_FiguresAfterAnEditAt the figures alone after an edit, from the sums
// kept per shared chunk of the list (goal: not growing with the ledger).
#include <benchmark/benchmark.h>

#include <time.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/widgets_main.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/transactions_table.h"
#include "database/values/shared_rows.h"
#include "schedule/home/dashboard_totals.h"
#include "schedule/home/home_clock.h"
#include "ui/home/page/dashboard_figures.h"
#include "ui/home/page/dashboard_inputs.h"
#include "ui/home/page/dashboard_page.h"

namespace {

constexpr int kTransactions = 100'000;
constexpr int kTradesPerInvestment = 100;  // 50 investments: 5,000 trades

QString dashboardDocument() {
  const QString path = QDir(pv::bench::benchCacheFolder()).filePath(QStringLiteral("dashboard-100k-5k.pvdb"));
  if (QFile::exists(path)) return path;
  const QString making = path + QStringLiteral(".making");
  QFile::remove(making);
  {
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(making, false, services);
    pv::DocumentShape shape;
    shape.transactions = kTransactions;
    shape.tradesPerInvestment = kTradesPerInvestment;
    (void)pv::generateDocument(*db, shape);
    db->close().waitForFinished();
  }
  if (!QFile::rename(making, path)) throw std::runtime_error("could not keep the generated document");
  return path;
}

// Each tick moves "now" on by a second: a change every figure is made anew for.
const pv::SettableProvider<int> tick(QStringLiteral("benchTick"), 0);

std::vector<pv::Override> onBenchClock() {
  return {pv::Override::of(pv::homeClockProvider,
                           pv::ComputedProvider<std::shared_ptr<pv::Clock>>(
                               QStringLiteral("homeClockProvider"), [](pv::Ref& ref) -> std::shared_ptr<pv::Clock> {
                                 const QDateTime start(QDate(2024, 6, 30), QTime(12, 0), QTimeZone::utc());
                                 return std::make_shared<pv::FakeClock>(start.addSecs(ref.watch(tick)));
                               }))};
}

struct Screen {
  explicit Screen(const QString& path = dashboardDocument()) : open(path), container(onBenchClock()) {
    container.controller(pv::documentManagerProvider).setSession({open.db, QStringLiteral("dashboard.pvdb")});
    page = std::make_unique<pv::DashboardPage>(container);
    page->resize(1200, 800);
    page->show();
    untilShown(nullptr);
  }
  void untilShown(const std::shared_ptr<const pv::DashboardFigures>& before) {
    pv::bench::turnUntil([&] { return page->figures() != nullptr && page->figures() != before; });
    page->repaint();
  }

  pv::bench::OpenedBenchDocument open;
  pv::StateContainer container;
  std::unique_ptr<pv::DashboardPage> page;
};

Screen& screen() { return pv::bench::lastingFixture<Screen>(); }

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void BM_ChangeUntilRedrawn(benchmark::State& state) {
  Screen& s = screen();
  double slowestUiMs = 0;
  double slowestUiCpuMs = 0;
  for (auto _ : state) {
    const std::shared_ptr<const pv::DashboardFigures> before = s.page->figures();
    QElapsedTimer ui;
    ui.start();
    const double cpu = threadCpuMs();
    // The snapshot is taken and the computation started within this call.
    s.container.set(tick, s.container.read(tick) + 1);
    slowestUiCpuMs = std::max(slowestUiCpuMs, threadCpuMs() - cpu);
    slowestUiMs = std::max(slowestUiMs, static_cast<double>(ui.nsecsElapsed()) / 1e6);
    s.untilShown(before);
  }
  state.counters["ui_thread_ms"] = slowestUiMs;
  // The same as CPU time of the UI thread: without the waits of a busy machine.
  state.counters["ui_thread_cpu_ms"] = slowestUiCpuMs;
  state.counters["this_month"] = static_cast<double>(s.page->figures()->thisMonth.size());
}

double processCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// "all_cpu_ms": the CPU time of every thread per computation, the parts run
// on the pool included.
void BM_FiguresFromSnapshot(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<const pv::DashboardInputs> inputs = s.container.read(pv::dashboardInputsProvider);
  const double start = processCpuMs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(pv::computeDashboardFigures(*inputs->snapshot));
  }
  state.counters["all_cpu_ms"] = (processCpuMs() - start) / static_cast<double>(state.iterations());
  state.counters["transactions"] = static_cast<double>(inputs->snapshot->transactions->size());
}

// The figures when the investment lists have just changed: the net-worth
// trend values every month-end again.
void BM_FiguresAfterAnInvestmentChange(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<const pv::DashboardInputs> inputs = s.container.read(pv::dashboardInputsProvider);
  pv::DashboardSnapshot snapshot = *inputs->snapshot;
  for (auto _ : state) {
    state.PauseTiming();
    auto history = std::make_shared<pv::InvestmentHistory>(*inputs->snapshot->activity.investments);
    history->monthEnds = std::make_shared<pv::MonthEndHoldings>();
    snapshot.activity.investments = std::move(history);
    state.ResumeTiming();
    benchmark::DoNotOptimize(pv::computeDashboardFigures(snapshot));
  }
  state.counters["trades"] = static_cast<double>(snapshot.activity.investments->trades->size());
}

// A copy of the transaction list: of its shared chunks (0), as a list made
// from the last by one edit shares all but one, and of every row into one
// vector (1), what a copy per change used to cost.
void BM_TransactionListCopy(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<const pv::SharedRows<pv::LedgerTransaction>> shared =
      s.container.read(pv::sharedTransactionsProvider);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(std::make_shared<const pv::SharedRows<pv::LedgerTransaction>>(*shared));
    } else {
      benchmark::DoNotOptimize(std::make_shared<const std::vector<pv::LedgerTransaction>>(shared->toVector()));
    }
  }
  state.SetLabel(state.range(0) == 0 ? "chunks" : "every row");
}

void measureEditsUntilRedrawn(benchmark::State& state, Screen& s) {
  const qint64 edited = s.container.read(pv::sharedTransactionsProvider)->front().id;
  // The cached document keeps the amounts of earlier runs: start from one
  // they did not write.
  qint64 cents = QDateTime::currentMSecsSinceEpoch() % 1'000'000;
  double uiCpu = 0;
  double longestTurn = 0;
  double listMs = 0;
  double snapshotMs = 0;
  double computeMs = 0;
  double cardsMs = 0;
  double paintMs = 0;
  int snapshots = 0;
  for (auto _ : state) {
    const std::shared_ptr<const pv::DashboardFigures> before = s.page->figures();
    const auto listBefore = s.container.read(pv::sharedTransactionsProvider);
    const auto inputsBefore = s.container.read(pv::dashboardInputsProvider);
    QElapsedTimer wall;
    wall.start();
    const auto now = [&wall] { return static_cast<double>(wall.nsecsElapsed()) / 1e6; };
    double listSeen = -1;
    double inputsSeen = -1;
    auto lastInputs = inputsBefore;
    ++cents;
    const double start = threadCpuMs();
    QFuture<int> write = pv::bench::writeAmount(*s.open.db, edited, cents);
    while (s.page->figures() == nullptr || s.page->figures() == before) {
      const double turn = threadCpuMs();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      longestTurn = std::max(longestTurn, threadCpuMs() - turn);
      if (listSeen < 0 && s.container.read(pv::sharedTransactionsProvider) != listBefore) listSeen = now();
      if (const auto inputs = s.container.read(pv::dashboardInputsProvider); inputs != lastInputs) {
        if (inputsSeen < 0) inputsSeen = now();
        lastInputs = inputs;
        ++snapshots;
      }
      if (s.page->figures() != before && inputsSeen >= 0) {
        // The turn that took the figures in laid the cards out: its CPU time;
        // the wait before it was the computation.
        const double cards = threadCpuMs() - turn;
        cardsMs += cards;
        computeMs += now() - cards - inputsSeen;
      }
    }
    const double paint = threadCpuMs();
    const double paintStart = now();
    s.page->repaint();
    paintMs += now() - paintStart;
    longestTurn = std::max(longestTurn, threadCpuMs() - paint);
    uiCpu += threadCpuMs() - start;
    listMs += listSeen;
    snapshotMs += inputsSeen - listSeen;
    write.waitForFinished();
  }
  const auto perEdit = [&state](double total) { return total / static_cast<double>(state.iterations()); };
  state.counters["ui_cpu_ms"] = perEdit(uiCpu);
  state.counters["ui_longest_turn_ms"] = longestTurn;
  // From the write until the stream holds the new list: the database's share.
  state.counters["list_ms"] = perEdit(listMs);
  // Then the snapshot taken, the figures computed off the UI thread until the
  // page takes them in, the cards laid out, the page painted.
  state.counters["snapshot_ms"] = perEdit(snapshotMs);
  state.counters["compute_ms"] = perEdit(computeMs);
  state.counters["cards_ms"] = perEdit(cardsMs);
  state.counters["paint_ms"] = perEdit(paintMs);
  state.counters["snapshots"] = perEdit(snapshots);
  state.counters["transactions"] = static_cast<double>(s.container.read(pv::sharedTransactionsProvider)->size());
}

void BM_TransactionEditUntilRedrawn(benchmark::State& state) { measureEditsUntilRedrawn(state, screen()); }

void rawSqlAggregate(benchmark::State& state, pv::AppDatabase& db) {
  const qint64 from = QDateTime(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
  const qint64 to = QDateTime(QDate(2024, 7, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
  for (auto _ : state) {
    db.run<void>([from, to](pv::Connection& c) {
        auto balances = c.prepare(
            QStringLiteral("SELECT account_id, SUM(CAST(amount AS REAL)) FROM transactions GROUP BY account_id"));
        while (balances.step()) {
        }
        auto month = c.prepare(QStringLiteral(
            "SELECT type, SUM(CAST(amount AS REAL)) FROM transactions WHERE date >= ?1 AND date < ?2 "
            "AND transfer_account_id IS NULL GROUP BY type"));
        month.bind(1, from);
        month.bind(2, to);
        while (month.step()) {
        }
      }).waitForFinished();
  }
}

void BM_RawSqlAggregate(benchmark::State& state) { rawSqlAggregate(state, *screen().open.db); }

// A copy of the generated document of `transactions` transactions.
class SizedDocument {
 public:
  explicit SizedDocument(int transactions) {
    path_ = QDir(folder_.path()).filePath(QStringLiteral("sized.pvdb"));
    copied_ = QFile::copy(pv::bench::cachedGeneratedDocument(transactions), path_);
  }
  [[nodiscard]] bool copied() const { return copied_; }
  [[nodiscard]] const QString& path() const { return path_; }

 private:
  QTemporaryDir folder_;
  QString path_;
  bool copied_ = false;
};

// The edit in a copy of the generated document of 10,000, 100,000 or
// 1,000,000 transactions (no trades): whether its cost grows with the ledger.
void BM_TransactionEditUntilRedrawnAt(benchmark::State& state) {
  const SizedDocument copy(static_cast<int>(state.range(0)));
  if (!copy.copied()) {
    state.SkipWithError("could not copy the generated document");
    return;
  }
  Screen s(copy.path());
  measureEditsUntilRedrawn(state, s);
}

// The figures alone after an edit, in the same copies: each computation
// takes a list that shares all but one chunk with the last one, with the
// sums kept from the computation before ("chunks_read" of them read anew).
void BM_FiguresAfterAnEditAt(benchmark::State& state) {
  const SizedDocument copy(static_cast<int>(state.range(0)));
  if (!copy.copied()) {
    state.SkipWithError("could not copy the generated document");
    return;
  }
  Screen s(copy.path());
  pv::DashboardSnapshot snapshot = *s.container.read(pv::dashboardInputsProvider)->snapshot;
  const std::shared_ptr<const pv::SharedRows<pv::LedgerTransaction>> listed = snapshot.transactions;
  // The middle chunk with its first amount changed, every other one shared.
  pv::SharedRows<pv::LedgerTransaction>::Builder made;
  const auto chunks = listed->chunks();
  for (std::size_t at = 0; at < chunks.size(); ++at) {
    if (at != chunks.size() / 2) {
      made.share(chunks[at]);
      continue;
    }
    std::vector<pv::LedgerTransaction> rows(chunks[at]->begin(), chunks[at]->end());
    rows.front().amount += pv::Decimal(1);
    for (pv::LedgerTransaction& row : rows) made.push(std::move(row));
  }
  const auto edited = std::make_shared<const pv::SharedRows<pv::LedgerTransaction>>(std::move(made).take());
  pv::DashboardTotals totals;
  (void)pv::computeDashboardFigures(snapshot, nullptr, nullptr, &totals);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    snapshot.transactions = flip ? edited : listed;
    benchmark::DoNotOptimize(pv::computeDashboardFigures(snapshot, nullptr, nullptr, &totals));
  }
  state.counters["chunks_read"] = static_cast<double>(totals.lastCall().chunksRead);
  state.counters["transactions"] = static_cast<double>(listed->size());
}

void BM_RawSqlAggregateAt(benchmark::State& state) {
  const SizedDocument copy(static_cast<int>(state.range(0)));
  if (!copy.copied()) {
    state.SkipWithError("could not copy the generated document");
    return;
  }
  pv::bench::OpenedBenchDocument open(copy.path());
  rawSqlAggregate(state, *open.db);
}

}  // namespace

BENCHMARK(BM_ChangeUntilRedrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresFromSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresAfterAnInvestmentChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionListCopy)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionEditUntilRedrawn)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransactionEditUntilRedrawnAt)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FiguresAfterAnEditAt)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqlAggregate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqlAggregateAt)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

PV_BENCHMARK_MAIN_WITH_WIDGETS();
