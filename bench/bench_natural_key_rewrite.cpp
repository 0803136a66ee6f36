// The natural-key uid rewrite over 250,000 prices (250 investments, 1,000
// days each) in a plain document on disk: once with a new key, so every row
// takes a new uid, and once with every uid already in place.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QTimeZone>
#include <array>

#include "bench/bench_services.h"
#include "core/calendar_day.h"
#include "core/local_day.h"
#include "core/testing/fake_clock.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/engine/backup_service.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/statement.h"
#include "database/migration/natural_key_rewrite.h"
#include "database/stamps/document_uid_key_store.h"

namespace {

constexpr int kInvestments = 250;
constexpr int kDaysEach = 1000;
const QString kDocumentUid = QStringLiteral("d0c0000000000000000000000000000a");

struct Document {
  Document() {
    db = pv::AppDatabase::forFile(folder.filePath(QStringLiteral("bench.pvdb")),
                                  services.get());
    db->run<void>([](pv::Connection& c) {
        c.execute("BEGIN;");
        pv::Statement investment = c.prepare("INSERT INTO investments (id, symbol, uid) VALUES (?, 'X', ?)");
        pv::Statement price = c.prepare(
            "INSERT INTO investment_prices (investment_id, date, price, uid, updated_at) VALUES (?, ?, '1.5', ?, 1)");
        const qint64 firstDay = pv::storedSecondsOfCalendarDay(2020, 1, 1);
        for (qint64 i = 1; i <= kInvestments; ++i) {
          investment.bind(1, i).bind(2, pv::newUid());
          investment.run();
          investment.reset();
          for (qint64 d = 0; d < kDaysEach; ++d) {
            price.bind(1, i).bind(2, firstDay + d * 86400).bind(3, pv::newUid());
            price.run();
            price.reset();
          }
        }
        // The document's unique uid index, as the migration makes it.
        c.execute(
            "CREATE UNIQUE INDEX IF NOT EXISTS idx_investment_prices_uid ON investment_prices(uid) "
            "WHERE uid IS NOT NULL;");
        c.execute("COMMIT;");
      }).waitForFinished();
    db->datesCorrection().record(pv::DatesCorrectionResult::nothingToDo, std::nullopt);
    db->setSetting(QStringLiteral("sync.documentUid"), kDocumentUid).waitForFinished();
  }
  ~Document() { db->close().waitForFinished(); }

  void useKey(char fill) {
    pv::DocumentUidKeyStore(*db)
        .saveDocumentUidKey(true, kDocumentUid, pv::DocumentUidKeyBytes(QByteArray(32, fill)))
        .waitForFinished();
  }

  QTemporaryDir folder;
  pv::bench::BenchServices services;
  std::unique_ptr<pv::AppDatabase> db;
};

Document& document() {
  static Document shared;
  return shared;
}

void BM_RewriteUnderANewKey(benchmark::State& state) {
  Document& doc = document();
  pv::NaturalKeyRewrite rewrite(*doc.db);
  char fill = 'a';
  qint64 rewritten = 0;
  for (auto _ : state) {
    state.PauseTiming();
    doc.useKey(++fill);
    state.ResumeTiming();
    rewritten = rewrite.rewriteNaturalKeyUids(kDocumentUid).result().rewritten;
  }
  state.counters["rows"] = static_cast<double>(rewritten);
  state.counters["rows/s"] = benchmark::Counter(
      static_cast<double>(rewritten) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RewriteUnderANewKey)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_RewriteWithEveryUidInPlace(benchmark::State& state) {
  Document& doc = document();
  pv::NaturalKeyRewrite rewrite(*doc.db);
  doc.useKey('z');
  (void)rewrite.rewriteNaturalKeyUids(kDocumentUid).result();
  qint64 rewritten = 0;
  for (auto _ : state) rewritten = rewrite.rewriteNaturalKeyUids(kDocumentUid).result().rewritten;
  state.counters["rows"] = static_cast<double>(rewritten);
}
BENCHMARK(BM_RewriteWithEveryUidInPlace)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
