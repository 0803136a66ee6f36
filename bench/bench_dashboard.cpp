// The home dashboard's gathering pass over a generated document of 100,000
// transactions and 5,000 trades: a change of "now" until the page shows the
// new figures (snapshot on the UI thread, figures off it, cards laid out and
// painted), the figures alone from one snapshot, and beside them a raw SQL
// aggregate of the same rows (balances per account and this month's income
// and expense). The figures take in the activity cards' (recent rows, the
// twelve months' cash flow, the net-worth trend with its month-end
// valuations, which a change of the investment lists makes anew). Goal:
// under 0.2 s from the change to the redrawn page, the UI thread's share
// ("ui_thread_ms") under a frame. BM_TransactionListCopy is
// what a change of the transaction list itself adds on the UI thread.
#include <benchmark/benchmark.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <memory>

#include "app/state/app_state.h"
#include "app/state/document_session.h"
#include "app/state/home_clock.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/widgets_main.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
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
  Screen() : open(dashboardDocument()), container(onBenchClock()) {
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

Screen& screen() {
  static Screen* made = [] {
    auto* s = new Screen;
    pv::bench::beforeApplicationEnds([s] { delete s; });
    return s;
  }();
  return *made;
}

void BM_ChangeUntilRedrawn(benchmark::State& state) {
  Screen& s = screen();
  double slowestUiMs = 0;
  for (auto _ : state) {
    const std::shared_ptr<const pv::DashboardFigures> before = s.page->figures();
    QElapsedTimer ui;
    ui.start();
    // The snapshot is taken and the computation started within this call.
    s.container.set(tick, s.container.read(tick) + 1);
    slowestUiMs = std::max(slowestUiMs, static_cast<double>(ui.nsecsElapsed()) / 1e6);
    s.untilShown(before);
  }
  state.counters["ui_thread_ms"] = slowestUiMs;
  state.counters["this_month"] = static_cast<double>(s.page->figures()->thisMonth.size());
}

void BM_FiguresFromSnapshot(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<const pv::DashboardInputs> inputs = s.container.read(pv::dashboardInputsProvider);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pv::computeDashboardFigures(*inputs->snapshot));
  }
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
  state.counters["trades"] = static_cast<double>(snapshot.activity.investments->trades.size());
}

// What a change of the transaction list costs the UI thread here: the one
// shared copy the snapshots then read.
void BM_TransactionListCopy(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<const std::vector<pv::Transaction>> shared = s.container.read(pv::sharedTransactionsProvider);
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::make_shared<const std::vector<pv::Transaction>>(*shared));
  }
}

void BM_RawSqlAggregate(benchmark::State& state) {
  Screen& s = screen();
  const qint64 from = QDateTime(QDate(2024, 6, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
  const qint64 to = QDateTime(QDate(2024, 7, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
  for (auto _ : state) {
    s.open.db
        ->run<void>([from, to](pv::Connection& c) {
          auto balances = c.prepare(QStringLiteral(
              "SELECT account_id, SUM(CAST(amount AS REAL)) FROM transactions GROUP BY account_id"));
          while (balances.step()) {
          }
          auto month = c.prepare(QStringLiteral(
              "SELECT type, SUM(CAST(amount AS REAL)) FROM transactions WHERE date >= ?1 AND date < ?2 "
              "AND transfer_account_id IS NULL GROUP BY type"));
          month.bind(1, from);
          month.bind(2, to);
          while (month.step()) {
          }
        })
        .waitForFinished();
  }
}

}  // namespace

BENCHMARK(BM_ChangeUntilRedrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresFromSnapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiguresAfterAnInvestmentChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransactionListCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSqlAggregate)->Unit(benchmark::kMillisecond);

PV_BENCHMARK_MAIN_WITH_WIDGETS();
