// One bank-feed batch of 1,000 changes applied to a ledger of 100,000 rows
// through the aggregator import service: 250 new transactions, 250 changes
// of delivered ones, 250 posted forms of pending rows and 250 withdrawals.
// Half the ledger's rows lie in the feed's account and carry an aggregator
// id, the other half in a second account without one. The filled document is
// made outside the timings. Every look-up goes through an index, so the time
// should hardly grow with the ledger.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "core/decimal.h"
#include "core/uid.h"
#include "database/schema/converters.h"
#include "import/feeds/aggregator/plaid_import_service.h"
#include "import/statements/bank_feed_import_service.h"

namespace {

constexpr int kEach = 250;
const QDate kFirstDay(2023, 1, 1);

QString fedId(qint64 i) { return QStringLiteral("hist-%1").arg(i); }
QString pendingId(qint64 i) { return QStringLiteral("pend-%1").arg(i); }

// A fresh document of `rows` rows: the even ones in account 1 with an
// aggregator id (the first kEach of them pending), the odd ones in account 2.
std::unique_ptr<pv::bench::FreshTwoAccountDocument> filledDocument(qint64 rows) {
  auto document = std::make_unique<pv::bench::FreshTwoAccountDocument>(QStringLiteral("feed.pvdb"), false);
  document->db->run<void>([rows](pv::Connection& c) {
      sqlite3* handle = c.handle();
      c.execute("BEGIN IMMEDIATE");
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(handle,
                         "INSERT INTO transactions (account_id, date, type, state, amount, plaid_transaction_id, uid, "
                         "updated_at) VALUES (?, ?, 2, 3, ?, ?, ?, 1)",
                         -1, &insert, nullptr);
      for (qint64 i = 0; i < rows; ++i) {
        const bool fed = i % 2 == 0;
        const QByteArray amount = QString::number(1 + i % 997).toUtf8();
        const QByteArray plaid = (i / 2 < kEach ? pendingId(i / 2) : fedId(i / 2)).toUtf8();
        const QByteArray uid = pv::newUid().toLatin1();
        sqlite3_bind_int64(insert, 1, fed ? 1 : 2);
        sqlite3_bind_int64(insert, 2, pv::CalendarDayConverter::bound(kFirstDay.addDays(i % 1000)));
        sqlite3_bind_text(insert, 3, amount.constData(), static_cast<int>(amount.size()), SQLITE_TRANSIENT);
        if (fed) {
          sqlite3_bind_text(insert, 4, plaid.constData(), static_cast<int>(plaid.size()), SQLITE_TRANSIENT);
        } else {
          sqlite3_bind_null(insert, 4);
        }
        sqlite3_bind_text(insert, 5, uid.constData(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(handle));
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      c.execute("COMMIT");
    }).waitForFinished();
  return document;
}

pv::PlaidTxn txn(const QString& id, qint64 i, std::optional<QString> pending = std::nullopt) {
  pv::PlaidTxn t;
  t.transactionId = id;
  t.pendingTransactionId = std::move(pending);
  t.accountId = QStringLiteral("acc-1");
  t.info.date = kFirstDay.addDays(i % 1000);
  t.info.payee = QStringLiteral("Store %1").arg(i % 40);
  t.info.amount = pv::Decimal::fromUnscaled(-(1000 + i * 37), 2);
  t.info.fitId = id;
  return t;
}

struct Batch {
  QList<pv::PlaidTxn> txns;
  std::set<QString> modified;
  QStringList removed;
};

Batch batchOf() {
  Batch batch;
  for (qint64 i = 0; i < kEach; ++i) {
    batch.txns.append(txn(QStringLiteral("new-%1").arg(i), 3 * kEach + i));
    const QString changed = fedId(kEach + i);
    batch.txns.append(txn(changed, i));
    batch.modified.insert(changed);
    batch.txns.append(txn(QStringLiteral("posted-%1").arg(i), kEach + i, pendingId(i)));
    batch.removed.append(fedId(2 * kEach + i));
  }
  return batch;
}

void BM_PlaidApply(benchmark::State& state) {
  const qint64 rows = state.range(0);
  const Batch batch = batchOf();
  pv::PlaidApplyReport report;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = filledDocument(rows);
    pv::BankFeedImportService writer(*document->db);
    pv::PlaidImportService service(*document->db, writer);
    auto seen = std::make_shared<pv::PlaidSeenIds>();
    state.ResumeTiming();
    report = pv::bench::waitFor(service.apply(1, batch.txns, QDateTime::fromSecsSinceEpoch(1000), batch.modified,
                                              QStringLiteral("bench-doc"), {}, seen));
    const pv::PlaidRemovalCounts removals = pv::bench::waitFor(service.applyRemovals(batch.removed));
    report.removed = removals.removed;
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  if (report.added != kEach || report.modified != kEach || report.restated != kEach || report.removed != kEach) {
    static std::string why;
    why = QStringLiteral("the batch did not apply whole: %1 added, %2 modified, %3 restated, %4 removed")
              .arg(report.added)
              .arg(report.modified)
              .arg(report.restated)
              .arg(report.removed)
              .toStdString();
    state.SkipWithError(why.c_str());
  }
  state.SetItemsProcessed(state.iterations() * 4 * kEach);
  state.counters["us_per_change"] = benchmark::Counter(
      4.0 * kEach * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PlaidApply)->Arg(10'000)->ArgName("rows")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlaidApply)->Arg(100'000)->ArgName("rows")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
