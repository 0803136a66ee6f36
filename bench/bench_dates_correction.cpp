// The dates correction over a document of 100,000 transactions stored in
// older forms (a writer's local midnight west and east of UTC, full moments,
// a quarter already canonical): the first open of a never-synced document,
// the same for a synced one (which also records the old readings), and a
// later open that finds everything canonical. Only the correction is timed;
// copying the document and opening its connection are not.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <set>

#include "bench/bench_services.h"
#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/migration/dates_correction.h"

namespace {

constexpr int kTransactions = 100000;

struct Services : pv::bench::BenchServices {
  Services() : BenchServices(QTimeZone("Europe/Berlin")) {}
};

// A legacy-form value for transaction i: days over ten years from 2015.
qint64 legacyDate(int i) {
  const qint64 day = QDateTime(QDate(2015, 1, 1).addDays(i % 3650), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  switch (i % 4) {
    case 0: return day + 5 * 3600;                 // midnight at UTC-5
    case 1: return day + 14 * 3600 + i % 3571;     // a moment
    case 2: return day - 3600;                     // midnight at UTC+1
    default: return day + 10 * 3600;               // canonical
  }
}

// Writes the legacy document at `path` with raw inserts.
void writeLegacyDocument(const QString& path, bool synced, Services& services) {
  auto db = pv::AppDatabase::forFile(path, services.get());
  db->run<void>([synced](pv::Connection& c) {
      c.execute("BEGIN;");
      c.execute("INSERT INTO accounts (id, name) VALUES (1, 'Cash');");
      if (synced) c.execute("INSERT INTO settings (key, value) VALUES ('sync.documentUid', 'bench-doc');");
      pv::Statement insert = c.prepare(
          "INSERT INTO transactions (account_id, date, type, amount, uid) VALUES (1, ?1, 1, '12.5', ?2)");
      for (int i = 0; i < kTransactions; ++i) {
        // Hashed leading digits spread the rows over the readings' buckets.
        const qulonglong spread = static_cast<qulonglong>(i) * 2654435761ULL % 4294967296ULL;
        const QString uid = QStringLiteral("%1%2").arg(spread, 8, 16, QLatin1Char('0')).arg(i, 24, 10, QLatin1Char('0'));
        insert.bind(1, pv::SqlValue(legacyDate(i))).bind(2, pv::SqlValue(uid));
        insert.run();
        insert.reset();
      }
      c.execute("COMMIT;");
    }).waitForFinished();
  db->close().waitForFinished();
}

void correctLegacy(benchmark::State& state, bool synced) {
  QTemporaryDir folder;
  Services services;
  const QString legacy = QDir(folder.path()).filePath(QStringLiteral("legacy.pvdb"));
  writeLegacyDocument(legacy, synced, services);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const QString path = QDir(folder.path()).filePath(QStringLiteral("doc%1.pvdb").arg(++round));
    QFile::copy(legacy, path);
    auto db = pv::AppDatabase::forFile(path, services.get());
    db->datesCorrection().setBackupAction([] { return true; });
    (void)db->getSetting(QStringLiteral("dates.opened")).result();  // opens the connection
    state.ResumeTiming();

    const pv::DatesCorrectionResult result = pv::correctDatesAtOpen(*db).result();

    state.PauseTiming();
    if (result != pv::DatesCorrectionResult::corrected) state.SkipWithError("not corrected");
    state.counters["readings"] =
        db->getSetting(QStringLiteral("dates.readingsCount")).result().value_or(QStringLiteral("0")).toDouble();
    state.counters["rewritten"] = static_cast<double>(
        pv::DatesCorrectionMarker::parse(db->getSetting(QStringLiteral("dates.correction")).result())->rows);
    db->close().waitForFinished();
    db.reset();
    QFile::remove(path);
    state.ResumeTiming();
  }
  state.counters["values"] = kTransactions;
}

void BM_CorrectLegacyDocument(benchmark::State& state) { correctLegacy(state, false); }
void BM_CorrectLegacySyncedDocument(benchmark::State& state) { correctLegacy(state, true); }

void BM_LaterOpenOfACorrectedDocument(benchmark::State& state) {
  QTemporaryDir folder;
  Services services;
  const QString path = QDir(folder.path()).filePath(QStringLiteral("doc.pvdb"));
  writeLegacyDocument(path, false, services);
  auto db = pv::AppDatabase::forFile(path, services.get());
  db->datesCorrection().setBackupAction([] { return true; });
  if (pv::correctDatesAtOpen(*db).result() != pv::DatesCorrectionResult::corrected) state.SkipWithError("no run");
  for (auto _ : state) {
    if (pv::correctDatesAtOpen(*db).result() != pv::DatesCorrectionResult::nothingToDo) {
      state.SkipWithError("not clean");
    }
  }
  db->close().waitForFinished();
}

BENCHMARK(BM_CorrectLegacyDocument)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CorrectLegacySyncedDocument)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LaterOpenOfACorrectedDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
