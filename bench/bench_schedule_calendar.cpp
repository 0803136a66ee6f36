// The calendar's occurrences of one month grid (42 days) for 500 schedules of
// mixed frequencies with fixed amounts: the first draw (an empty cache walks
// every schedule), a redraw with nothing changed (every walk reused), and the
// walks alone, as scheduledPostingDates gives them for the same horizon.
//
// Then the calendar view itself over a copy of the generated document of
// 100,000 transactions with 500 schedules whose amounts are Balance formulas,
// offscreen at 1200 by 800: a month's first draw (empty walks, days the
// formulas have not been worked out for) until painted, a redraw after an
// arrow key until painted, and byDay alone for the same grid with the same
// source. Goal: first draw under 100 ms, redraw under 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <string_view>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/stream_value.h"
#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/widgets_main.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "core/testing/fake_clock.h"
#include "database/access/formulas/amount_functions.h"
#include "database/access/schedules/schedules.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/tables/scheduled_transactions_table.h"
#include "ledger/accounts/amount_function_state.h"
#include "schedule/home/home_clock.h"
#include "schedule/state/schedule_occurrence_cache.h"
#include "schedule/state/schedule_state.h"
#include "ui/schedule/schedule_calendar.h"
#include "ui/schedule/schedule_calendar_grid.h"

namespace {

constexpr int kSchedules = 500;
const QDate kToday(2026, 12, 16);

std::vector<pv::ScheduledTransaction> schedules() {
  // Weekly to yearly, so a grid holds from none to six occurrences of each.
  const pv::FrequencyType frequencies[] = {pv::FrequencyType::oneWeek,  pv::FrequencyType::twoWeeks,
                                           pv::FrequencyType::oneMonth, pv::FrequencyType::twiceAMonth,
                                           pv::FrequencyType::quarter,  pv::FrequencyType::oneYear,
                                           pv::FrequencyType::oneDay};
  std::vector<pv::ScheduledTransaction> out;
  out.reserve(kSchedules);
  for (int i = 0; i < kSchedules; ++i) {
    pv::ScheduledTransaction s;
    s.id = i + 1;
    s.portfolioId = 1;
    s.accountId = 1 + i % 7;
    s.type = 2;
    s.amount = pv::Decimal::parse(std::string_view("12.50")).value();
    s.frequencyCode = pv::code(frequencies[static_cast<std::size_t>(i) % std::size(frequencies)]);
    s.anchorDate = kToday.addDays(-400 + i % 97);
    s.nextDate = kToday.addDays(-(i % 13));
    out.push_back(s);
  }
  return out;
}

// The grid of the month after today's, Sunday first.
std::vector<QDate> grid() { return pv::calendarGridDays(pv::monthOf(kToday).addMonths(1), 0); }

void BM_ByDayFirstDraw(benchmark::State& state) {
  const std::vector<pv::ScheduledTransaction> all = schedules();
  const std::vector<QDate> days = grid();
  for (auto _ : state) {
    pv::ScheduleOccurrenceCache cache;
    benchmark::DoNotOptimize(cache.byDay(all, days.front(), days.back(), nullptr, kToday));
  }
}
BENCHMARK(BM_ByDayFirstDraw)->Unit(benchmark::kMillisecond);

void BM_ByDayRedrawUnchanged(benchmark::State& state) {
  const std::vector<pv::ScheduledTransaction> all = schedules();
  const std::vector<QDate> days = grid();
  pv::ScheduleOccurrenceCache cache;
  (void)cache.byDay(all, days.front(), days.back(), nullptr, kToday);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.byDay(all, days.front(), days.back(), nullptr, kToday));
  }
  state.counters["walks"] = cache.walks();
}
BENCHMARK(BM_ByDayRedrawUnchanged)->Unit(benchmark::kMillisecond);

void BM_WalksAlone(benchmark::State& state) {
  const std::vector<pv::ScheduledTransaction> all = schedules();
  const QDate last = grid().back();
  // The cache walks three months past the grid's last day.
  const QDate horizon = QDate(last.year(), last.month(), 1).addMonths(3).addDays(last.day() - 1);
  for (auto _ : state) {
    for (const pv::ScheduledTransaction& s : all) {
      benchmark::DoNotOptimize(pv::scheduledPostingDates(
          s.anchorDate, pv::fromCode<pv::FrequencyType>(static_cast<int>(s.frequencyCode)), s.nextDate, horizon,
          pv::PostingLimits{.remainingPayments = s.remainingPayments, .endDate = s.endDate}));
    }
  }
}
BENCHMARK(BM_WalksAlone)->Unit(benchmark::kMillisecond);

constexpr int kTransactions = 100'000;
// Within the generated document's transactions, which run to late 2024.
const QDate kScreenToday(2024, 6, 14);

std::vector<pv::Override> onFixedClocks(const std::shared_ptr<pv::FakeClock>& clock) {
  const auto fixed = [clock](const QString& name) {
    return pv::ComputedProvider<std::shared_ptr<pv::Clock>>(name,
                                                           [clock](pv::Ref&) -> std::shared_ptr<pv::Clock> { return clock; });
  };
  return {pv::Override::of(pv::scheduleClockProvider, fixed(QStringLiteral("scheduleClockProvider"))),
          pv::Override::of(pv::homeClockProvider, fixed(QStringLiteral("homeClockProvider")))};
}

// The calendar on a copy of the document whose schedules are 500 formula ones.
struct Screen {
  Screen() {
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("calendar.pvdb"));
    if (!QFile::copy(pv::bench::cachedGeneratedDocument(kTransactions), copy)) throw std::runtime_error("no copy");
    open = std::make_unique<pv::bench::OpenedBenchDocument>(copy);
    writeSchedules();
    container = std::make_unique<pv::StateContainer>(onFixedClocks(clock));
    container->controller(pv::documentManagerProvider).setSession({open->db, QStringLiteral("calendar.pvdb")});
    pv::StateSubscription keep = container->listen(pv::scheduledTransactionsProvider, [](const auto*, const auto&) {});
    pv::bench::turnUntil([&] { return container->read(pv::scheduledTransactionsProvider).hasData(); });
    schedules = container->read(pv::scheduledTransactionsProvider).value();
    calendar = std::make_unique<pv::ScheduleCalendar>(*container, [this](QDate day) { calendar->setSelectedDay(day); });
    calendar->resize(1200, 800);
    calendar->show();
    // The formula source is ready once the ledger's lists have loaded.
    pv::bench::turnUntil([&] {
      const std::shared_ptr<pv::AmountFunctionSource> source = container->read(pv::amountFunctionSourceProvider);
      return container->read(pv::scheduleAmountSourceProvider) != nullptr && source && source->ready();
    });
    calendar->setSchedules(schedules);
    calendar->repaint();
  }
  ~Screen() {
    calendar.reset();
    container.reset();
    open.reset();
  }

  void writeSchedules() {
    const pv::FrequencyType frequencies[] = {pv::FrequencyType::oneWeek,  pv::FrequencyType::twoWeeks,
                                             pv::FrequencyType::oneMonth, pv::FrequencyType::twiceAMonth,
                                             pv::FrequencyType::quarter,  pv::FrequencyType::oneYear,
                                             pv::FrequencyType::oneDay};
    pv::bench::waitFor(open->db->transaction<int>([&](pv::TransactionContext& tx) {
      tx.connection().execute("DELETE FROM scheduled_transactions;");
      std::vector<std::pair<qint64, QString>> accounts;
      qint64 portfolio = 1;
      pv::Statement read = tx.connection().prepare(
          QStringLiteral("SELECT id, name, portfolio_id FROM accounts WHERE deleted_at IS NULL ORDER BY id"));
      while (read.step()) {
        accounts.emplace_back(read.row().integer(0), read.row().text(1));
        portfolio = read.row().integer(2);
      }
      for (int i = 0; i < kSchedules; ++i) {
        const auto& [account, name] = accounts[static_cast<std::size_t>(i) % accounts.size()];
        const QDate next = kScreenToday.addDays(-(i % 13));
        pv::ScheduledTransactionsCompanion row = pv::ScheduledTransactionsCompanion::insert(
            account, pv::code(i % 5 == 0 ? pv::TransactionType::deposit : pv::TransactionType::withdrawal),
            pv::Decimal::fromUnscaled(0, 0),
            pv::code(frequencies[static_cast<std::size_t>(i) % std::size(frequencies)]), next.addDays(-400 + i % 97),
            next);
        row.portfolioId = portfolio;
        row.amountExpression = std::optional<QString>(QStringLiteral("Balance(\"%1\")*0.01").arg(name));
        (void)pv::addScheduledTransaction(*open->db, tx, row);
      }
      return 0;
    }));
  }

  // What one frame of the event loop does: posted layouts, deletions, then
  // the paint.
  void untilPainted() {
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    calendar->repaint();
  }

  void press(Qt::Key key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(calendar->grid(), &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(calendar->grid(), &up);
  }

  QTemporaryDir folder;
  std::unique_ptr<pv::bench::OpenedBenchDocument> open;
  std::shared_ptr<pv::FakeClock> clock =
      std::make_shared<pv::FakeClock>(QDateTime(kScreenToday, QTime(12, 0), QTimeZone::utc()));
  std::unique_ptr<pv::StateContainer> container;
  std::vector<pv::ScheduledTransaction> schedules;
  std::unique_ptr<pv::ScheduleCalendar> calendar;
};

Screen& screen() { return pv::bench::lastingFixture<Screen>(); }

void BM_CalendarFirstDrawOfAMonth(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<pv::ScheduleOccurrenceCache> cache = s.container->read(pv::scheduleOccurrenceCacheProvider);
  int month = 1;
  for (auto _ : state) {
    state.PauseTiming();
    // No walks kept, and a month whose days no formula was worked out for.
    (void)cache->byDay({}, kScreenToday, kScreenToday, nullptr, kScreenToday);
    const QDate day = pv::sameDayInMonth(kScreenToday, month);
    month = month % 58 + 1;
    state.ResumeTiming();
    s.calendar->setSelectedDay(day);
    s.untilPainted();
  }
  state.counters["walks"] = cache->walks();
}
BENCHMARK(BM_CalendarFirstDrawOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CalendarRedrawAfterArrowKey(benchmark::State& state) {
  Screen& s = screen();
  s.calendar->setSelectedDay(QDate(2024, 7, 10));
  s.untilPainted();
  bool right = true;
  for (auto _ : state) {
    s.press(right ? Qt::Key_Right : Qt::Key_Left);
    right = !right;
    s.untilPainted();
  }
}
BENCHMARK(BM_CalendarRedrawAfterArrowKey)->Unit(benchmark::kMillisecond);

void BM_ByDayWithFormulasAlone(benchmark::State& state) {
  Screen& s = screen();
  const std::shared_ptr<pv::ScheduleOccurrenceCache> cache = s.container->read(pv::scheduleOccurrenceCacheProvider);
  const std::shared_ptr<pv::ScheduleAmountSource> source = s.container->read(pv::scheduleAmountSourceProvider);
  const std::vector<QDate> days = pv::calendarGridDays(pv::monthOf(QDate(2024, 7, 10)), 0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache->byDay(s.schedules, days.front(), days.back(), source.get(), kScreenToday));
  }
}
BENCHMARK(BM_ByDayWithFormulasAlone)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_WIDGETS();
