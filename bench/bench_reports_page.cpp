// A change of the report criteria until the reports page shows the new
// report, chart and grid painted, per kind, over the generated document of
// 100,000 transactions with its lists already loaded (the page was showing
// the kind before); beside it the page's state value recomputed alone, with
// no screen. The engine run of each kind on lists in memory is
// bench_report_builder's. Goal: under 0.2 s per change; the report is built
// on a pool thread, and change_turn_ms is what the change holds the UI
// thread for. The document is the one the start-up benchmarks share (made
// once, kept in $PV_BENCH_CACHE).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimeZone>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/widgets_main.h"
#include "core/testing/fake_clock.h"
#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"
#include "reports/state/report_state.h"
#include "schedule/home/home_clock.h"
#include "ui/foundation/design/app_look.h"
#include "ui/reports/page/report_page_state.h"
#include "ui/reports/page/reports_page.h"

namespace {

constexpr int kTransactions = 100'000;

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The generated ledger's last half year, as the report builder's benchmark.
std::shared_ptr<pv::Clock> benchClock() {
  return std::make_shared<pv::FakeClock>(QDateTime(QDate(2024, 6, 30), QTime(12, 0), QTimeZone::utc()));
}

std::vector<pv::Override> onBenchClock() {
  return {pv::Override::of(pv::homeClockProvider, pv::ComputedProvider<std::shared_ptr<pv::Clock>>(
                                                       QStringLiteral("homeClockProvider"),
                                                       [clock = benchClock()](pv::Ref&) { return clock; }))};
}

// Every date of the ledger, the heaviest run of each kind; a fixed period
// still applies.
pv::ReportCriteria everyDate() {
  pv::ReportFilterCriteria criteria{.period = pv::Period(pv::PeriodType::allDates)};
  criteria.periodChosen = true;
  criteria.useDateFilter = false;
  return pv::makeCriteria(criteria);
}

// The stored criteria with the transfers switched the other way: a change
// every kind recomputes for.
void changeCriteria(pv::StateContainer& container) {
  const pv::ReportCriteria now = container.read(pv::reportCriteriaProvider);
  container.controller(pv::reportCriteriaProvider).set(now->copyWith({.includeTransfers = !now->includeTransfers}));
}

bool shows(const pv::ReportPageValue& value) {
  return value != nullptr && value->status == pv::ReportPageOutcome::Status::shown;
}

// The open document and the reports page on screen over it, kept for the
// whole run and ended while the application still lives.
struct Screen {
  Screen() : open(pv::bench::cachedGeneratedDocument(kTransactions)), container(onBenchClock()) {
    container.controller(pv::documentManagerProvider).setSession({open.db, QStringLiteral("reports.pvdb")});
    container.controller(pv::reportCriteriaProvider).set(everyDate());
    // As the application root themes the application.
    (void)pv::installAppTheme(
        pv::AppTheme::fromAccent(pv::presetById(QString()).accent, pv::Brightness::light, false));
    page = std::make_unique<pv::ReportsPage>(container);
    page->resize(1200, 800);
    page->show();
  }

  // Turns the loop until the page shows a report other than `before`, then
  // paints it.
  void untilShown(const pv::ReportPageValue& before) {
    pv::bench::turnUntil([&] { return page->shown() != before && shows(page->shown()); });
    page->repaint();
  }

  pv::bench::OpenedBenchDocument open;
  pv::StateContainer container;
  std::unique_ptr<pv::ReportsPage> page;
};

Screen& screen() { return pv::bench::lastingFixture<Screen>(); }

void BM_CriteriaChangeUntilShown(benchmark::State& state, pv::ReportKind kind) {
  Screen& s = screen();
  s.container.set(pv::selectedReportProvider, kind);
  s.untilShown(nullptr);
  double blocked = 0;
  for (auto _ : state) {
    const pv::ReportPageValue before = s.page->shown();
    QElapsedTimer change;
    change.start();
    changeCriteria(s.container);
    blocked += static_cast<double>(change.nsecsElapsed()) / 1e6;
    s.untilShown(before);
  }
  // The UI thread's share: the change's own turn, where the inputs are taken.
  state.counters["change_turn_ms"] = blocked / static_cast<double>(state.iterations());
  state.counters["grid_rows"] = static_cast<double>(s.page->shown()->data.grid.rows.size());
  state.counters["peak_rss_mib"] = peakRssMib();
}

// The state value alone in a graph of its own: the recomputation without
// the widgets.
void BM_PageValueRecompute(benchmark::State& state, pv::ReportKind kind) {
  Screen& s = screen();
  pv::StateContainer container(onBenchClock());
  container.controller(pv::documentManagerProvider).setSession({s.open.db, QStringLiteral("reports.pvdb")});
  container.controller(pv::reportCriteriaProvider).set(everyDate());
  container.set(pv::selectedReportProvider, kind);
  pv::ReportPageValue last;
  pv::StateSubscription keep =
      container.listen(pv::reportPageProvider,
                       [&last](const auto*, const pv::AsyncValue<pv::ReportPageValue>& next) {
                         if (const pv::ReportPageValue* value = next.dataOrNull()) last = *value;
                       },
                       true);
  pv::bench::turnUntil([&] { return shows(last); });
  for (auto _ : state) {
    const pv::ReportPageValue before = last;
    changeCriteria(container);
    pv::bench::turnUntil([&] { return last != before && shows(last); });
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

}  // namespace

#define PV_REPORTS_PAGE_KIND(KIND)                                                                    \
  BENCHMARK_CAPTURE(BM_CriteriaChangeUntilShown, KIND, pv::ReportKind::KIND)->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(BM_PageValueRecompute, KIND, pv::ReportKind::KIND)->Unit(benchmark::kMillisecond)

PV_REPORTS_PAGE_KIND(account);
PV_REPORTS_PAGE_KIND(category);
PV_REPORTS_PAGE_KIND(subcategory);
PV_REPORTS_PAGE_KIND(payee);
PV_REPORTS_PAGE_KIND(cashflow);
PV_REPORTS_PAGE_KIND(last30Days);
PV_REPORTS_PAGE_KIND(transactions);
PV_REPORTS_PAGE_KIND(categoryByMonth);
PV_REPORTS_PAGE_KIND(subcategoryByMonth);
PV_REPORTS_PAGE_KIND(payeeByMonth);
PV_REPORTS_PAGE_KIND(budgetCategory);
PV_REPORTS_PAGE_KIND(budgetSubcategory);
PV_REPORTS_PAGE_KIND(performanceByInvestments);

PV_BENCHMARK_MAIN_WITH_WIDGETS();
