// The register grid, offscreen, over the largest account of the generated
// documents of 100,000 and 1,000,000 transactions: selecting the account until the grid's
// first paint (with the document's lists already watched, and in a fresh
// state graph), scrolling by a page and painting, and an edit of one of the
// account's early lines until the grid has painted the new balances; the
// grid's own share of the first paint and of the edit; beside a plain
// SQLite read of the account's rows. The document is generated once
// and cached; the benchmark edits a copy.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <map>
#include <memory>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/state_container.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/widgets_main.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_state.h"
#include "ledger/register/register_view.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/register/grid/register_grid.h"

namespace {

struct Document {
  QTemporaryDir folder;
  QString path;
  pv::bench::LargestAccount largest;
  qint64 other = 0;  // another account, shown before the largest one
  qint64 early = 0;  // one of the largest account's first lines
};

Document& document(int transactions) {
  static std::map<int, std::unique_ptr<Document>> made;
  std::unique_ptr<Document>& slot = made[transactions];
  if (slot) return *slot;
  slot = std::make_unique<Document>();
  Document& d = *slot;
  d.path = QDir(d.folder.path()).filePath(QStringLiteral("grid.pvdb"));
  pv::bench::copyGeneratedDocument(transactions, d.path);
  pv::bench::OpenedBenchDocument open(d.path);
  d.largest = pv::bench::largestAccountOf(*open.db);
  const qint64 account = d.largest.account;
  std::tie(d.other, d.early) = open.db->run<std::pair<qint64, qint64>>([account](pv::Connection& c) {
                                     pv::Statement other = c.prepare(
                                         "SELECT account_id FROM transactions WHERE deleted_at IS NULL "
                                         "AND account_id <> ?1 GROUP BY account_id ORDER BY count(*) DESC "
                                         "LIMIT 1");
                                     other.bind(1, pv::SqlValue(account));
                                     (void)other.step();
                                     pv::Statement early = c.prepare(
                                         "SELECT id FROM transactions WHERE deleted_at IS NULL AND "
                                         "account_id = ?1 AND transfer_account_id IS NULL "
                                         "ORDER BY date, id LIMIT 1 OFFSET 20");
                                     early.bind(1, pv::SqlValue(account));
                                     (void)early.step();
                                     return std::pair(other.row().integer(0), early.row().integer(0));
                                   })
                                   .result();
  return d;
}

Document& document(const benchmark::State& state) { return document(static_cast<int>(state.range(0))); }

// Counts the paints of the grid's viewport.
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

// A register grid on screen that follows the selected account's view, as
// the register page does without a query or a sort.
struct Screen {
  Screen() {
    const pv::AppTheme theme =
        pv::AppTheme::fromAccent(pv::presetById(QString()).accent, pv::Brightness::light, false);
    grid.setTheme(theme);
    grid.resize(1180, 700);
    grid.show();
  }

  void follow(pv::StateContainer& container, qint64 account) {
    identity = pv::RegisterGridIdentity{};
    identity.accountId = account;
    identity.dateFormat = container.read(pv::loftdeskDateFormatProvider);
    identity.localeName = QStringLiteral("en");
    rows.reset();
    container.controller(pv::selectedAccountIdProvider).set(account);
    // The values come with the notices: a listener may not read what it hears.
    style = container.listen(
        pv::registerAccountMoneyStyleProvider, account,
        [this](const auto*, const std::optional<pv::MoneyStyle>& next) {
          identity.moneyStyle = next;
          push();
        },
        true);
    lines = container.listen(
        pv::registerViewProvider, account,
        [this](const auto*, const pv::AsyncValue<pv::RegisterView>& next) {
          if (next.hasData()) rows = next.value().data.rows;
          push();
        },
        true);
  }

  void push() {
    if (rows) grid.showRows(rows, identity);
  }

  void stop() {
    lines.cancel();
    style.cancel();
  }

  // Turns the loop until the grid shows a list other than `before` and has
  // painted since.
  void untilPainted(const pv::RegisterRowList& before) {
    int paintsBefore = -1;
    pv::bench::turnUntil([&] {
      const pv::RegisterRowList& now = grid.model().rows();
      if (!now || now == before || now->empty()) return false;
      if (paintsBefore < 0) {
        paintsBefore = counter.paints;
        grid.view().viewport()->update();
      }
      return counter.paints > paintsBefore;
    });
  }

  pv::RegisterGrid grid;
  PaintCounter counter{*grid.view().viewport()};
  pv::RegisterGridIdentity identity;
  pv::RegisterRowList rows;
  pv::StateSubscription lines;
  pv::StateSubscription style;
};

struct Open : pv::bench::OpenedBenchDocument {
  explicit Open(const Document& d) : OpenedBenchDocument(d.path) {}
};

void showDocument(pv::StateContainer& container, const Open& open, const Document& d) {
  container.controller(pv::documentManagerProvider).setSession({open.db, d.path});
}

// Until the work the graph left on the document's worker is done and its
// answers are delivered.
void settle(const Open& open) {
  pv::bench::waitFor(open.db->transaction<void>([](pv::TransactionContext&) {}));
  pv::bench::turnPastPostedEvents();
}

// The document shown, with the grid on its largest account once painted.
struct LargestAccountShown {
  explicit LargestAccountShown(const benchmark::State& state) : d(document(state)) {
    showDocument(container, open, d);
    screen.follow(container, d.largest.account);
    screen.untilPainted(nullptr);
  }

  const Document& d;
  Open open{d};
  pv::StateContainer container;
  Screen screen;
};

void BM_SelectAccountUntilFirstPaint(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  pv::StateContainer container;
  showDocument(container, open, d);
  Screen screen;
  for (auto _ : state) {
    state.PauseTiming();
    // The grid still shows the largest account from the last run: wait for
    // the other one's lines, so that the document's lists are all in.
    const pv::RegisterRowList largest = screen.grid.model().rows();
    screen.follow(container, d.other);
    screen.untilPainted(largest);
    // The lists stay watched until the new account shows, as they do while
    // the register page switches accounts.
    pv::StateSubscription shownLines = std::move(screen.lines);
    pv::StateSubscription shownStyle = std::move(screen.style);
    const pv::RegisterRowList shown = screen.grid.model().rows();
    settle(open);
    state.ResumeTiming();
    screen.follow(container, d.largest.account);
    screen.untilPainted(shown);
    state.PauseTiming();
    screen.stop();
    settle(open);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(screen.grid.model().rowCount());
}

void BM_SelectAccountInAFreshGraphUntilFirstPaint(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  Screen screen;
  for (auto _ : state) {
    auto container = std::make_unique<pv::StateContainer>();
    showDocument(*container, open, d);
    screen.grid.unmount();
    screen.follow(*container, d.largest.account);
    screen.untilPainted(nullptr);
    state.PauseTiming();
    screen.stop();
    container.reset();
    settle(open);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(screen.grid.model().rowCount());
}

// The grid's own share of the first paint: the account's lines, already
// worked out, handed to an empty grid until it has painted them.
void BM_GridFirstPaintOfWorkedOutLines(benchmark::State& state) {
  LargestAccountShown shown(state);
  Screen& screen = shown.screen;
  screen.stop();
  const pv::RegisterRowList rows = screen.grid.model().rows();
  const pv::RegisterGridIdentity identity = screen.identity;
  for (auto _ : state) {
    state.PauseTiming();
    screen.grid.unmount();
    settle(shown.open);
    state.ResumeTiming();
    screen.grid.showRows(rows, identity);
    screen.untilPainted(nullptr);
  }
  state.counters["rows"] = static_cast<double>(rows->size());
}

// The grid's own share of an early edit: the lines again with every balance
// from the twentieth line on changed, synced into the shown grid until it
// has painted them.
void BM_GridSyncOfAnEarlyEditUntilPainted(benchmark::State& state) {
  LargestAccountShown shown(state);
  Screen& screen = shown.screen;
  screen.stop();
  screen.grid.view().scrollToBottom();
  settle(shown.open);
  const pv::RegisterRowList rows = screen.grid.model().rows();
  auto edited = std::make_shared<std::vector<pv::RegisterRow>>(*rows);
  for (std::size_t i = 20; i < edited->size(); ++i) (*edited)[i].balance = (*edited)[i].balance + pv::Decimal(1);
  const pv::RegisterRowList lists[] = {edited, rows};
  int turn = 0;
  for (auto _ : state) {
    const pv::RegisterRowList before = screen.grid.model().rows();
    screen.grid.showRows(lists[turn++ % 2], screen.identity);
    screen.untilPainted(before);
  }
  state.counters["rows"] = static_cast<double>(rows->size());
}

void BM_ScrollAPageAndPaint(benchmark::State& state) {
  LargestAccountShown shown(state);
  Screen& screen = shown.screen;
  QScrollBar& bar = *screen.grid.view().verticalScrollBar();
  const int page = screen.grid.view().viewport()->height();
  for (auto _ : state) {
    bar.setValue(bar.value() + page >= bar.maximum() ? 0 : bar.value() + page);
    screen.grid.view().viewport()->repaint();
  }
  screen.stop();
  state.counters["rows"] = static_cast<double>(screen.grid.model().rowCount());
}

void BM_EditAnEarlyLineUntilTheBalancesArePainted(benchmark::State& state) {
  LargestAccountShown shown(state);
  Screen& screen = shown.screen;
  settle(shown.open);
  // The last lines are in view, as after opening the register at its end.
  screen.grid.view().scrollToBottom();
  settle(shown.open);
  // Every run writes an amount no earlier run wrote: an equal one would
  // change nothing and never be shown.
  static int cents = 0;
  for (auto _ : state) {
    const pv::RegisterRowList before = screen.grid.model().rows();
    const int amount = ++cents;
    shown.open.db
        ->transaction<int>([&d = shown.d, amount](pv::TransactionContext& tx) {
          pv::Statement update = tx.connection().prepare("UPDATE transactions SET amount = ?1 WHERE id = ?2");
          update.bind(1, pv::SqlValue(QStringLiteral("%1.%2").arg(100 + amount / 100).arg(amount % 100, 2, 10,
                                                                                              QLatin1Char('0'))));
          update.bind(2, pv::SqlValue(d.early));
          update.run();
          tx.connection().noteWritten(QStringLiteral("transactions"));
          return 0;
        })
        .waitForFinished();
    screen.untilPainted(before);
  }
  screen.stop();
  state.counters["rows"] = static_cast<double>(screen.grid.model().rowCount());
}

void BM_RawAccountRead(benchmark::State& state) {
  const Document& d = document(state);
  Open open(d);
  const QString sql = pv::transactionsForAccountSql(false);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = open.db
               ->run<std::size_t>([&open, &sql, &d](pv::Connection& c) {
                 pv::Statement select = c.prepare(sql);
                 select.bind(1, pv::SqlValue(d.largest.account));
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
BENCHMARK(BM_SelectAccountUntilFirstPaint)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectAccountInAFreshGraphUntilFirstPaint)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridFirstPaintOfWorkedOutLines)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridSyncOfAnEarlyEditUntilPainted)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollAPageAndPaint)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditAnEarlyLineUntilTheBalancesArePainted)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_WIDGETS();
