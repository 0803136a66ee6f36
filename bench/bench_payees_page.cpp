// The payees page over a document of 600 and of 5,000 payees (a third with
// a default category): made and shown until it has painted its rows (goal:
// under 100 ms at 5,000), and, on a page already shown, the rename of one
// payee until the page shows the new name. widgets counts the widgets that
// exist once the page is painted. The document is made fresh for the run
// in a temporary folder.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "bench/bench_services.h"
#include "bench/widgets_main.h"
#include "database/access/lists/payees_and_categories.h"
#include "ui/foundation/design/app_look.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/lists/managed_entity_list.h"
#include "ui/foundation/lists/managed_entity_model.h"
#include "ui/lists/payees/payees_page.h"

namespace {

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A document of one portfolio, one category and `payees` payees named
// "Payee 00001" on, every third with that category as its default.
struct PayeesDocument {
  explicit PayeesDocument(int payees)
      : db(pv::bench::openBenchDocument(QDir(folder.path()).filePath(QStringLiteral("payees.pvdb")), false,
                                        services)) {
    db->run<void>([payees](pv::Connection& c) {
        c.execute(QStringLiteral("INSERT OR REPLACE INTO portfolios (id, name, uid, updated_at) VALUES "
                                 "(1, 'Main', 'p1', 1)"));
        c.execute(QStringLiteral("INSERT INTO categories (id, name, budget_limit, uid, updated_at) VALUES "
                                 "(1, 'Food', '0', 'c1', 1)"));
        c.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                 "INSERT INTO payees (id, name, is_active, default_category_id, portfolio_id, uid, "
                                 "updated_at) SELECT i, printf('Payee %05d', i), 1, CASE WHEN i % 3 = 0 THEN 1 END, "
                                 "NULL, 'y' || i, 1 FROM n")
                      .arg(payees));
      }).waitForFinished();
  }
  ~PayeesDocument() { db->close().waitForFinished(); }
  PayeesDocument(const PayeesDocument&) = delete;
  PayeesDocument& operator=(const PayeesDocument&) = delete;

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::shared_ptr<pv::AppDatabase> db;
};

// The document open in a state graph, kept for the run.
template <int Payees>
struct Ledger {
  Ledger() : document(Payees) {
    container.controller(pv::documentManagerProvider).setSession({document.db, QStringLiteral("payees.pvdb")});
  }
  PayeesDocument document;
  pv::StateContainer container;
};

// Drawn as in the program: the application's palette and style.
std::unique_ptr<pv::PayeesPage> showPage(pv::StateContainer& container) {
  static const bool themed = [] {
    (void)pv::installAppTheme(
        pv::AppTheme::fromAccent(pv::presetById(QString()).accent, pv::Brightness::light, false));
    return true;
  }();
  (void)themed;
  auto page = std::make_unique<pv::PayeesPage>(container);
  page->resize(1000, 800);
  page->show();
  return page;
}

pv::ManagedEntityList& listOf(const pv::PayeesPage& page) {
  return *dynamic_cast<pv::ManagedEntityList*>(page.findChild<QWidget*>(QStringLiteral("payees-list")));
}

// The page shows its list of `payees` rows.
bool showsAll(const pv::PayeesPage& page, int payees) {
  const auto* stack = page.findChild<QStackedWidget*>();
  if (stack == nullptr || stack->currentWidget() != &listOf(page)) return false;
  const auto* count = page.findChild<QLabel*>(QStringLiteral("entity-count"));
  return count != nullptr && count->text() == pv::l10nOf(nullptr)->payeesCount(payees);
}

QString shownName(const pv::PayeesPage& page, qint64 id) {
  const pv::ManagedEntityModel& rows = listOf(page).model();
  const std::optional<int> row = rows.rowOf(id);
  return row ? rows.at(*row).entity.name : QString();
}

// Lets posted layouts and polish run, then paints the page as it stands.
void paintNow(pv::PayeesPage& page) {
  QCoreApplication::sendPostedEvents();
  page.repaint();
}

template <int Payees>
void BM_PageUntilPainted(benchmark::State& state) {
  auto& ledger = pv::bench::lastingFixture<Ledger<Payees>>();
  double widgets = 0;
  for (auto _ : state) {
    std::unique_ptr<pv::PayeesPage> page = showPage(ledger.container);
    pv::bench::turnUntil([&] { return showsAll(*page, Payees); });
    paintNow(*page);
    state.PauseTiming();
    widgets = static_cast<double>(QApplication::allWidgets().size());
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["widgets"] = widgets;
  state.counters["peak_rss_mib"] = peakRssMib();
}

template <int Payees>
void BM_RenameUntilShown(benchmark::State& state) {
  auto& ledger = pv::bench::lastingFixture<Ledger<Payees>>();
  std::unique_ptr<pv::PayeesPage> page = showPage(ledger.container);
  pv::bench::turnUntil([&] { return showsAll(*page, Payees); });
  paintNow(*page);
  // A payee in the middle of the list; the new name keeps its place.
  const qint64 id = Payees / 2;
  const QString plain = QStringLiteral("Payee %1").arg(id, 5, 10, QChar(u'0'));
  bool renamed = false;
  for (auto _ : state) {
    renamed = !renamed;
    const QString next = renamed ? plain + QStringLiteral(" renamed") : plain;
    (void)pv::renamePayee(*ledger.document.db, id, next);
    pv::bench::turnUntil([&] { return shownName(*page, id) == next; });
    paintNow(*page);
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

}  // namespace

BENCHMARK_TEMPLATE(BM_PageUntilPainted, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_PageUntilPainted, 5000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RenameUntilShown, 600)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RenameUntilShown, 5000)->Unit(benchmark::kMillisecond);

PV_BENCHMARK_MAIN_WITH_WIDGETS();
