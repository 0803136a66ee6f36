// The readings store at its cap of 200,000 readings spread over the 256
// buckets (loading every bucket, as settling a newly trusted mark does, and
// changing and flushing every bucket), and the end of a pull over 10,000
// incoming transactions on one quarter-hour mark that becomes trusted and
// settles them all. Each round runs inside a transaction that is rolled
// back, so every round starts from the same document; only the operation
// named is timed.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <exception>
#include <set>

#include "bench/bench_services.h"
#include "cloud/sync/incoming_days.h"
#include "core/calendar_day.h"
#include "core/json_text.h"
#include "database/stamps/readings_store.h"

namespace {

constexpr int kReadings = static_cast<int>(pv::ReadingsStore::capacity);
constexpr int kPulledRows = 10000;
constexpr qint64 kFiveUtc = 18000;
const qint64 kFirstDay = pv::storedSecondsOfCalendarDay(2015, 1, 1) - 36000;  // 00:00 UTC

struct Services : pv::bench::BenchServices {
  Services() : BenchServices(QTimeZone("America/Chicago")) {}
};

// Thrown at the end of a round to roll its transaction back.
struct RollBack : std::exception {};

// A uid whose leading hex digits spread the rows over the buckets.
QString spreadUid(int i) {
  const qulonglong spread = static_cast<qulonglong>(i) * 2654435761ULL % 4294967296ULL;
  return QStringLiteral("%1%2").arg(spread, 8, 16, QLatin1Char('0')).arg(i, 24, 10, QLatin1Char('0'));
}

struct Document {
  Document() : db(pv::bench::openBenchDocument(QDir(folder.path()).filePath(QStringLiteral("doc.pvdb")), false, services)) {}
  ~Document() { db->close().waitForFinished(); }

  // Runs `body` in a transaction that is rolled back; the seconds it took.
  template <class Body>
  double timedRound(Body body) {
    return pv::bench::timedRolledBackRound(*db, std::move(body));
  }

  QTemporaryDir folder;
  Services services;
  std::unique_ptr<pv::AppDatabase> db;
};

// 200,000 provisional readings of transactions on 05:00 UTC, by bucket.
void writeFullStore(Document& doc) {
  std::map<QString, nlohmann::json> buckets;
  for (int i = 0; i < kReadings; ++i) {
    const QString uid = spreadUid(i);
    const qint64 raw = kFirstDay + (i % 3650) * 86400 + kFiveUtc;
    nlohmann::json& bucket = buckets[pv::ReadingsStore::bucketOf(uid)];
    bucket[pv::ReadingsStore::keyOf(QStringLiteral("transactions"), uid, QStringLiteral("date")).toStdString()] =
        nlohmann::json::array({raw, raw - 86400 + 36000 - kFiveUtc, 1});
  }
  for (const auto& [name, bucket] : buckets) {
    doc.db->setSetting(QStringLiteral("dates.readings.") + name, QString::fromStdString(pv::dumpJson(bucket)))
        .waitForFinished();
  }
  doc.db->setSetting(QStringLiteral("dates.readingsCount"), QString::number(kReadings)).waitForFinished();
}

void BM_LoadEveryBucketAtTheCap(benchmark::State& state) {
  Document doc;
  writeFullStore(doc);
  std::size_t found = 0;
  for (auto _ : state) {
    state.SetIterationTime(doc.timedRound([&](pv::TransactionContext& tx) {
      pv::ReadingsStore store(tx.connection(), doc.db->settings());
      found = store.provisionalOfTimes({kFiveUtc}).size();
    }));
  }
  if (found != static_cast<std::size_t>(kReadings)) state.SkipWithError("not every reading found");
  state.counters["readings"] = static_cast<double>(found);
}

void BM_ChangeAndFlushEveryBucketAtTheCap(benchmark::State& state) {
  Document doc;
  writeFullStore(doc);
  bool refused = false;
  for (auto _ : state) {
    state.SetIterationTime(doc.timedRound([&](pv::TransactionContext& tx) {
      pv::ReadingsStore store(tx.connection(), doc.db->settings());
      // One reading replaced in each bucket, one removed, one new stored in its
      // place and the next refused.
      for (int i = 0; i < 256 * 4; i += 4) {
        (void)store.put(QStringLiteral("transactions"), spreadUid(i), QStringLiteral("date"), {1, 2, 0});
      }
      store.remove(QStringLiteral("transactions"), spreadUid(1), QStringLiteral("date"));
      refused = store.put(QStringLiteral("transactions"), QStringLiteral("new"), QStringLiteral("date"), {1, 2, 0}) &&
                !store.put(QStringLiteral("transactions"), QStringLiteral("new2"), QStringLiteral("date"), {1, 2, 0});
      store.flush();
    }));
  }
  if (!refused) state.SkipWithError("the cap let a reading in");
}

// 10,000 incoming rows at 05:00 UTC on a computer in Chicago: each written
// provisionally as the evening before; finish trusts the mark and settles
// them through their readings.
void BM_FinishAPullOfTenThousandRows(benchmark::State& state) {
  Document doc;
  doc.db->run<void>([](pv::Connection& c) {
      c.execute("INSERT INTO accounts (id, name) VALUES (1, 'Cash');");
    }).waitForFinished();
  const pv::ZoneComputerClock clock(QTimeZone("America/Chicago"));
  qint64 trusted = 0;
  for (auto _ : state) {
    double seconds = 0;
    QFuture<void> round = doc.db->transaction<void>([&](pv::TransactionContext& tx) {
      pv::IncomingDays days = pv::IncomingDays::load(*doc.db, tx, clock);
      pv::Statement insert = tx.connection().prepare(
          u"INSERT INTO transactions (account_id, date, type, amount, uid) VALUES (1, ?1, 1, '1', ?2)");
      for (int i = 0; i < kPulledRows; ++i) {
        const QString uid = spreadUid(i);
        pv::OrderedJson row{{"uid", uid.toStdString()}, {"date", kFirstDay + (i % 3650) * 86400 + kFiveUtc}};
        const std::vector<pv::NormalisedColumn> normalised =
            days.normalise(QStringLiteral("transactions"), row, pv::DaySource::counted);
        insert.bind(1, pv::SqlValue(row["date"].get<qint64>())).bind(2, pv::SqlValue(uid));
        insert.run();
        insert.reset();
        days.wrote(QStringLiteral("transactions"), uid, normalised, {QStringLiteral("date")}, pv::DaySource::counted);
      }
      QElapsedTimer timer;
      timer.start();
      days.finish(*doc.db, tx);
      seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
      trusted = days.trusted().contains(kFiveUtc) ? 1 : 0;
      throw RollBack();
    });
    try {
      round.waitForFinished();
    } catch (const RollBack&) {
    }
    state.SetIterationTime(seconds);
  }
  if (trusted != 1) state.SkipWithError("the mark was not trusted");
  state.counters["rows"] = kPulledRows;
}

BENCHMARK(BM_LoadEveryBucketAtTheCap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ChangeAndFlushEveryBucketAtTheCap)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_FinishAPullOfTenThousandRows)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
