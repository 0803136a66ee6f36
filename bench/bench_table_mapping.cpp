// Reading 100,000 rows of a wide table (twenty columns shaped like a ledger
// transaction) into row records, against stepping the same rows unread.
// Every row has one moment (updated_at), read on the calendar's wall clock
// from the zone's offset table, never through the C library's local time
// (which re-checks the zone file on each call when TZ is not set).
#include <benchmark/benchmark.h>

#include <QDate>
#include <QTimeZone>
#include <random>
#include <vector>

#include "core/decimal.h"
#include "core/local_day.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/tables/wide_samples_table.h"

namespace {

class BenchDatabase final : public pv::TableDatabase {
 public:
  explicit BenchDatabase(const char* zone) : clock_{QTimeZone(zone)} {}
  [[nodiscard]] const pv::ClientDefaults& clientDefaults() const override { return defaults_; }
  [[nodiscard]] const pv::ComputerClock& computerClock() const override { return clock_; }

 private:
  pv::SystemClientDefaults defaults_;
  pv::ZoneComputerClock clock_;
};

constexpr int kRows = 100'000;

struct Fixture {
  BenchDatabase database{"Europe/Berlin"};
  // A zone at offset zero, whose moments take the slower of the two forms.
  BenchDatabase utcDatabase{"UTC"};
  pv::Connection connection = pv::Connection::open(QStringLiteral(":memory:"));
  pv::WideSamplesTable table{database};
  pv::WideSamplesTable utcTable{utcDatabase};

  Fixture() {
    connection.execute(table.createStatement());
    connection.execute("BEGIN;");
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> cents(1, 5'000'000);
    pv::Statement insert = connection.prepare(
        "INSERT INTO wide_samples (account_id, date, type, state, payee_id, category_id, amount, number, comment, "
        "transfer_account_id, transfer_amount, fitid, uid, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, lower(hex(randomblob(16))), ?)");
    const QDate first(2015, 1, 1);
    for (int i = 0; i < kRows; ++i) {
      const bool transfer = i % 10 == 0;
      insert.bind(1, qint64{1 + i % 12});
      insert.bind(2, pv::CalendarDayConverter::bound(first.addDays(i % 3650)));
      insert.bind(3, qint64{transfer ? 3 : 1 + i % 2});
      insert.bind(4, qint64{i % 4});
      insert.bind(5, transfer ? pv::SqlValue(pv::SqlNull{}) : pv::SqlValue(qint64{1 + i % 500}));
      insert.bind(6, transfer ? pv::SqlValue(pv::SqlNull{}) : pv::SqlValue(qint64{1 + i % 80}));
      insert.bind(7, pv::Decimal::fromUnscaled(cents(rng), 2).toString());
      insert.bind(8, i % 3 == 0 ? QString::number(1000 + i) : QString());
      insert.bind(9, QStringLiteral("Groceries and household, week %1").arg(i % 52));
      insert.bind(10, transfer ? pv::SqlValue(qint64{13}) : pv::SqlValue(pv::SqlNull{}));
      insert.bind(11, transfer ? pv::SqlValue(QStringLiteral("123.45")) : pv::SqlValue(pv::SqlNull{}));
      insert.bind(12, i % 5 == 0 ? pv::SqlValue(QStringLiteral("FIT%1").arg(i)) : pv::SqlValue(pv::SqlNull{}));
      insert.bind(13, qint64{1700000000 + i});
      insert.run();
      insert.reset();
    }
    connection.execute("COMMIT;");
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void mapAndKeep(benchmark::State& state, const pv::WideSamplesTable& table) {
  Fixture& f = fixture();
  for (auto _ : state) {
    pv::Statement select = f.connection.prepare("SELECT * FROM wide_samples");
    std::vector<pv::WideSample> rows;
    rows.reserve(kRows);
    while (select.step()) rows.push_back(table.map(select.row()));
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["record_bytes"] = sizeof(pv::WideSample);
}

void BM_MapWideRows(benchmark::State& state) { mapAndKeep(state, fixture().table); }
BENCHMARK(BM_MapWideRows)->Unit(benchmark::kMillisecond);

void BM_MapWideRowsUtcCalendar(benchmark::State& state) { mapAndKeep(state, fixture().utcTable); }
BENCHMARK(BM_MapWideRowsUtcCalendar)->Unit(benchmark::kMillisecond);

// The same mapping, each record dropped at once: the mapping without the cost
// of keeping 100,000 records in memory.
void BM_MapWideRowsDropped(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    pv::Statement select = f.connection.prepare("SELECT * FROM wide_samples");
    while (select.step()) {
      pv::WideSample row = f.table.map(select.row());
      benchmark::DoNotOptimize(row);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_MapWideRowsDropped)->Unit(benchmark::kMillisecond);

// What SQLite itself takes to produce the rows: the floor under the mapping.
void BM_StepWideRowsUnread(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    pv::Statement select = f.connection.prepare("SELECT * FROM wide_samples");
    qint64 rows = 0;
    while (select.step()) ++rows;
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_StepWideRowsUnread)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
