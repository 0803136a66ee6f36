// The register page, offscreen, over the largest account of the generated
// document of 100,000 transactions: Enter in the amount editor of one of the
// account's early lines until the grid has painted the new balances. The
// editor is opened and filled outside the timing. The document is generated
// once and cached; the benchmark edits a copy.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/widgets_main.h"
#include "database/database.h"
#include "database/values/register/register_rows.h"
#include "ledger/register/register_inline_edit.h"
#include "ledger/register/register_state.h"
#include "ui/register/grid/register_columns.h"
#include "ui/register/grid/register_grid.h"
#include "ui/register/inline/register_inline_flow.h"
#include "ui/register/page/register_page.h"

namespace {

struct Document {
  QTemporaryDir folder;
  QString path;
  pv::bench::LargestAccount largest;
};

Document& document() {
  static Document made;
  static const bool filled = [] {
    made.path = QDir(made.folder.path()).filePath(QStringLiteral("inline.pvdb"));
    const QString cached = pv::bench::cachedGeneratedDocument(100'000);
    QFile::copy(cached, made.path);
    if (QFile::exists(cached + QStringLiteral("-wal"))) {
      QFile::copy(cached + QStringLiteral("-wal"), made.path + QStringLiteral("-wal"));
    }
    pv::bench::OpenedBenchDocument open(made.path);
    made.largest = pv::bench::largestAccountOf(*open.db);
    return true;
  }();
  (void)filled;
  return made;
}

class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget& viewport) { viewport.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void pressEnter(QWidget& editor) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&editor, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(&editor, &release);
}

void BM_EnterInAnEarlyAmountUntilTheBalancesArePainted(benchmark::State& state) {
  const Document& d = document();
  pv::bench::OpenedBenchDocument open(d.path);
  pv::StateContainer container;
  container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
  container.controller(pv::selectedAccountIdProvider).set(d.largest.account);
  pv::RegisterPage page(container);
  page.resize(1180, 700);
  page.show();
  pv::RegisterGrid* grid = nullptr;
  pv::bench::turnUntil([&] {
    grid = page.findChild<pv::RegisterGrid*>(QStringLiteral("register-grid"));
    return grid != nullptr && grid->isVisible() && grid->model().rowCount() >= d.largest.rows &&
           grid->model().moneyStyle().has_value() && page.inlineFlow() != nullptr;
  });
  // What the open left on the document's worker is done and delivered.
  pv::bench::waitFor(open.db->transaction<void>([](pv::TransactionContext&) {}));
  pv::bench::turnPastPostedEvents();
  // The last lines are in view, as after opening the register at its end.
  grid->view().scrollToBottom();
  PaintCounter counter(*grid->view().viewport());

  // An early line whose amount is edited in place.
  int row = -1;
  QString field;
  for (int i = 20; i < grid->model().rowCount() && row < 0; ++i) {
    for (const char* amount : {"withdrawal", "deposit"}) {
      if (pv::isInlineEditable(grid->model().rowAt(i), QString::fromLatin1(amount))) {
        row = i;
        field = QString::fromLatin1(amount);
        break;
      }
    }
  }
  if (row < 0) {
    state.SkipWithError("no early line with an amount edited in place");
    return;
  }
  const qint64 id = grid->model().rowAt(row).id;
  const pv::RegisterField column = *pv::fieldNamed(field);
  // Every run of every repetition types an amount no earlier one typed: an
  // equal one would change nothing and never be shown.
  static int cents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const int at = *grid->model().rowOfId(id);
    page.inlineFlow()->cellDoubleTapped(grid->model().index(at, pv::columnIndex(column)));
    QLineEdit* editor = nullptr;
    pv::bench::turnUntil([&] {
      editor = qobject_cast<QLineEdit*>(page.inlineFlow()->editor());
      return editor != nullptr && editor->isVisible();
    });
    ++cents;
    editor->setText(QStringLiteral("%1.%2").arg(1000 + cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0')));
    const pv::RegisterRowList before = grid->model().rows();
    state.ResumeTiming();
    pressEnter(*editor);
    int paintsBefore = -1;
    pv::bench::turnUntil([&] {
      const pv::RegisterRowList& now = grid->model().rows();
      if (!now || now == before) return false;
      if (paintsBefore < 0) {
        paintsBefore = counter.paints;
        grid->view().viewport()->update();
      }
      return counter.paints > paintsBefore;
    });
    state.PauseTiming();
    pv::bench::turnUntil([&] { return !page.inlineFlow()->editing(); });
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(grid->model().rowCount());
}

BENCHMARK(BM_EnterInAnEarlyAmountUntilTheBalancesArePainted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_WIDGETS();
