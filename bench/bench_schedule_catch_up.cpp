// The catch-up at open (ScheduleCatchUpRunner::run: readiness, the due
// schedules, holds, the occurrences and one posting transaction) over a copy
// of a generated document of 100,000 transactions, for 30, 500 and 5,000 due
// occurrences of daily automatic schedules (at most 100 each), with fixed
// amounts and with a Balance formula, which loads a fresh formula context
// for every post. Beside it, the same fixed posts alone: one transaction of
// postScheduledOccurrenceOutcome calls, without the run around them. The
// backup before a large catch-up is a hook that answers at once here.
//
// The generated document is kept in $PV_BENCH_CACHE (default: a folder in
// the system's temporary folder); the benchmark works on a copy of it.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/event_loop_main.h"
#include "core/enums.h"
#include "core/schedule.h"
#include "database/access/schedules/schedule_posting.h"
#include "database/access/schedules/schedules.h"
#include "database/tables/scheduled_transactions_table.h"
#include "schedule/schedule_catch_up.h"

namespace {

constexpr int kTransactions = 100'000;
constexpr int kPerSchedule = 100;
const QDate kToday(2024, 5, 15);

struct Fixture {
  Fixture() {
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("catch-up.pvdb"));
    if (!QFile::copy(pv::bench::cachedGeneratedDocument(kTransactions), copy)) throw std::runtime_error("no copy");
    opened = std::make_unique<pv::bench::OpenedBenchDocument>(copy);
    pv::AppDatabase& db = *opened->db;
    // Only the benchmark's schedules are automatic.
    db.run<void>([this](pv::Connection& c) {
        c.execute("UPDATE scheduled_transactions SET automatic = 0;");
        pv::Statement top = c.prepare(QStringLiteral(
            "SELECT (SELECT coalesce(max(id), 0) FROM transactions), (SELECT coalesce(max(id), 0) FROM "
            "scheduled_transactions), a.id, a.name, a.portfolio_id FROM accounts a WHERE a.deleted_at IS NULL "
            "ORDER BY a.id LIMIT 1"));
        (void)top.step();
        lastTransaction = top.row().integer(0);
        lastSchedule = top.row().integer(1);
        account = top.row().integer(2);
        accountName = top.row().text(3);
        portfolio = top.row().integer(4);
      }).waitForFinished();
  }
  ~Fixture() { opened.reset(); }

  // Drops what the last round posted and adds schedules owing `occurrences`.
  std::vector<qint64> reset(int occurrences, bool formula) {
    pv::AppDatabase& db = *opened->db;
    db.run<void>([this](pv::Connection& c) {
        pv::Statement drop = c.prepare(QStringLiteral("DELETE FROM transactions WHERE id > ?"));
        drop.bind(1, lastTransaction);
        drop.run();
        pv::Statement purge = c.prepare(QStringLiteral("DELETE FROM scheduled_transactions WHERE id > ?"));
        purge.bind(1, lastSchedule);
        purge.run();
      }).waitForFinished();
    std::vector<qint64> ids;
    for (int left = occurrences, n = 0; left > 0; left -= kPerSchedule, ++n) {
      const int owed = std::min(left, kPerSchedule);
      pv::ScheduledTransactionsCompanion row = pv::ScheduledTransactionsCompanion::insert(
          account, pv::code(pv::TransactionType::withdrawal), pv::Decimal::fromUnscaled(12, 0),
          pv::code(pv::FrequencyType::oneDay), kToday.addDays(-(owed - 1)), kToday.addDays(-(owed - 1)));
      row.portfolioId = portfolio;
      row.automatic = true;
      row.uid = std::optional<QString>(QStringLiteral("bench-%1").arg(n));
      if (formula) {
        row.amountExpression = std::optional<QString>(QStringLiteral("Balance(\"%1\")").arg(accountName));
      }
      ids.push_back(pv::bench::waitFor(pv::addScheduledTransaction(db, row)));
    }
    return ids;
  }

  pv::ScheduleCatchUpConfig config() {
    pv::ScheduleCatchUpConfig made;
    made.database = opened->db;
    made.snapshot = [] { return QtFuture::makeReadyFuture(true); };
    made.stillCurrent = [] { return true; };
    made.heldScheduleIds = [this](const std::vector<pv::ScheduledTransaction>& schedules) {
      return runner.heldScheduleIds(*opened->db, schedules);
    };
    made.settled = [] { return QtFuture::makeReadyFuture(true); };
    made.clock = clock;
    return made;
  }

  QTemporaryDir folder;
  std::unique_ptr<pv::bench::OpenedBenchDocument> opened;
  std::shared_ptr<pv::FakeClock> clock =
      std::make_shared<pv::FakeClock>(QDateTime(kToday, QTime(12, 0)));
  pv::ScheduleCatchUpRunner runner;
  qint64 lastTransaction = 0;
  qint64 lastSchedule = 0;
  qint64 account = 0;
  qint64 portfolio = 1;
  QString accountName;
};

Fixture& fixture() {
  static Fixture* made = [] {
    auto* f = new Fixture();
    pv::bench::beforeApplicationEnds([f] { delete f; });
    return f;
  }();
  return *made;
}

void catchUp(benchmark::State& state, bool formula) {
  Fixture& f = fixture();
  const int occurrences = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    (void)f.reset(occurrences, formula);
    state.ResumeTiming();
    const pv::ScheduleCatchUpResult result = pv::bench::waitFor(f.runner.run(f.config(), f.portfolio));
    if (result.postedCount != occurrences) state.SkipWithError("not every occurrence was posted");
  }
  state.SetItemsProcessed(state.iterations() * occurrences);
}

void BM_CatchUpFixed(benchmark::State& state) { catchUp(state, false); }
BENCHMARK(BM_CatchUpFixed)->Arg(30)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CatchUpFormula(benchmark::State& state) { catchUp(state, true); }
BENCHMARK(BM_CatchUpFormula)->Arg(30)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FixedPostsAlone(benchmark::State& state) {
  Fixture& f = fixture();
  const int occurrences = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<qint64> ids = f.reset(occurrences, false);
    state.ResumeTiming();
    pv::AppDatabase& db = *f.opened->db;
    const int booked = pv::bench::waitFor(db.transaction<int>([&db, ids](pv::TransactionContext& tx) {
      int count = 0;
      for (int step = kPerSchedule - 1; step >= 0; --step) {
        for (const qint64 id : ids) {
          const pv::ScheduledTransaction schedule = pv::getScheduledTransaction(db, tx, id);
          if (schedule.deletedAt.has_value() || schedule.nextDate > kToday) continue;
          count += pv::postScheduledOccurrenceOutcome(db, tx, id, schedule.nextDate, {},
                                                      pv::ScheduleBookingMode::launch) == pv::SchedulePostOutcome::booked;
        }
      }
      return count;
    }));
    if (booked != occurrences) state.SkipWithError("not every occurrence was posted");
  }
  state.SetItemsProcessed(state.iterations() * occurrences);
}
BENCHMARK(BM_FixedPostsAlone)->Arg(30)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
