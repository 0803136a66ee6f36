// Importing a generated CSV statement of 10,000 and 100,000 transactions
// (parse, duplicate check, write) into an account that already holds as many
// rows, through the statement import service; beside it, the same rows
// written through the raw SQLite API with one statement prepared once in one
// transaction, into the same kind of document. The statement's mix: one row
// in ten is a stored one again (a duplicate), one in twenty carries a check
// number, 400 payees of which 300 are stored, half the rows name one of 40
// categories (created on first use and learned), the others take a learned
// one. The filled document is made outside the timings. Time per row should
// stay flat from 10,000 to 100,000 rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

#include "bench/bench_services.h"
#include "bench/event_loop_main.h"
#include "core/decimal.h"
#include "core/uid.h"
#include "database/schema/converters.h"
#include "import/statements/bank_feed_import_service.h"

namespace {

constexpr int kStoredPayees = 300;
constexpr int kPayees = 400;
constexpr int kCategories = 40;
constexpr int kDays = 1000;
const QDate kFirstDay(2023, 1, 1);

// Three letters per index: no name contains another once normalised.
QString payeeName(int i) {
  QString letters;
  for (int k = 0; k < 3; ++k, i /= 26) letters.prepend(QChar(u'a' + i % 26));
  return QStringLiteral("Store ") + letters;
}

struct StatementRow {
  QDate day;
  qint64 cents;  // signed: money in is positive
  int payee;
  int category;  // -1: none
  QString number;
};

qint64 mixed(qint64 i, qint64 salt) { return (i * 2654435761LL + salt * 40503LL) % 1'000'003LL; }

// The account's stored row i: withdrawals and some deposits.
StatementRow storedRow(qint64 i) {
  const qint64 cents = 100 + mixed(i, 1) % 99'900;
  return StatementRow{kFirstDay.addDays(mixed(i, 2) % kDays), i % 9 == 0 ? cents : -cents,
                      static_cast<int>(mixed(i, 3) % kStoredPayees), -1, {}};
}

StatementRow statementRow(qint64 i, qint64 stored) {
  if (i % 10 == 0) return storedRow((i * 7) % stored);
  const qint64 cents = 100 + mixed(i, 4) % 99'900;
  return StatementRow{kFirstDay.addDays(mixed(i, 5) % kDays), i % 7 == 0 ? cents : -cents,
                      static_cast<int>(mixed(i, 6) % kPayees), i % 2 == 0 ? static_cast<int>(mixed(i, 7) % kCategories) : -1,
                      i % 20 == 3 ? QString::number(1000 + i) : QString()};
}

QString amountText(qint64 cents) { return pv::Decimal::fromUnscaled(cents, 2).toString(); }

QString statementText(qint64 rows, qint64 stored) {
  QString text;  // no header: its caption would be a skipped row
  text.reserve(static_cast<qsizetype>(rows) * 64);
  for (qint64 i = 0; i < rows; ++i) {
    const StatementRow row = statementRow(i, stored);
    text += row.day.toString(QStringLiteral("MM/dd/yyyy")) + u',' + payeeName(row.payee) + u',' +
            (row.category < 0 ? QString() : QStringLiteral("Spending:Kind %1").arg(row.category)) + u',' + row.number +
            u',' + amountText(row.cents) + u',' + (i % 3 == 0 ? QStringLiteral("Ref %1").arg(i) : QString()) + u'\n';
  }
  return text;
}

const pv::CsvColumnMap kColumns{.number = 3, .date = 0, .payee = 1, .category = 2, .amount = 4, .comment = 5};

// A fresh document whose account 1 holds `stored` rows of the stored payees.
std::unique_ptr<pv::bench::FreshTwoAccountDocument> filledDocument(qint64 stored) {
  auto document = std::make_unique<pv::bench::FreshTwoAccountDocument>(QStringLiteral("import.pvdb"), false);
  document->db->run<void>([stored](pv::Connection& c) {
      sqlite3* handle = c.handle();
      c.execute("BEGIN IMMEDIATE");
      {
        pv::Statement payee = c.prepare("INSERT INTO payees (id, name, uid) VALUES (?, ?, ?)");
        for (int p = 0; p < kStoredPayees; ++p) {
          payee.reset();
          payee.bind(1, qint64{p + 1}).bind(2, payeeName(p)).bind(3, pv::newUid());
          (void)payee.step();
        }
      }
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(handle,
                         "INSERT INTO transactions (account_id, date, type, state, amount, payee_id, uid, updated_at) "
                         "VALUES (1, ?, ?, ?, ?, ?, ?, 1)",
                         -1, &insert, nullptr);
      for (qint64 i = 0; i < stored; ++i) {
        const StatementRow row = storedRow(i);
        const QByteArray amount = amountText(row.cents < 0 ? -row.cents : row.cents).toUtf8();
        const QByteArray uid = pv::newUid().toLatin1();
        sqlite3_bind_int64(insert, 1, pv::CalendarDayConverter::bound(row.day));
        sqlite3_bind_int64(insert, 2, row.cents < 0 ? 2 : 1);
        sqlite3_bind_int64(insert, 3, i % 4 == 0 ? 0 : 1);
        sqlite3_bind_text(insert, 4, amount.constData(), static_cast<int>(amount.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, row.payee + 1);
        sqlite3_bind_text(insert, 6, uid.constData(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(handle));
        sqlite3_reset(insert);
      }
      sqlite3_finalize(insert);
      c.execute("COMMIT");
    }).waitForFinished();
  return document;
}

void BM_StatementImport(benchmark::State& state) {
  const qint64 rows = state.range(0);
  const QString text = statementText(rows, rows);
  pv::BankFeedImportReport report;
  for (auto _ : state) {
    state.PauseTiming();
    auto document = filledDocument(rows);
    pv::BankFeedImportService service(*document->db);
    state.ResumeTiming();
    report = service.run(1, text, QChar(u','), kColumns, pv::BankFeedFormat::csv, {}).result();
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  if (report.added + report.duplicatesSkipped != rows || !report.warnings.isEmpty()) {
    state.SkipWithError("the statement did not import whole");
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["added"] = report.added;
  state.counters["duplicates"] = report.duplicatesSkipped;
  state.counters["us_per_row"] = benchmark::Counter(
      static_cast<double>(rows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The statement's rows as transaction rows, written raw.
void BM_RawInsert(benchmark::State& state) {
  const qint64 rows = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto document = filledDocument(rows);
    state.ResumeTiming();
    document->db->run<void>([rows](pv::Connection& c) {
        sqlite3* handle = c.handle();
        sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle,
                           "INSERT INTO transactions (account_id, date, type, state, amount, number, comment, uid, "
                           "updated_at) VALUES (1, ?, ?, 3, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        const qint64 now = pv::storedSecondsOfMoment(QDateTime::currentDateTimeUtc());
        for (qint64 i = 0; i < rows; ++i) {
          const StatementRow row = statementRow(i, rows);
          const QByteArray amount = amountText(row.cents < 0 ? -row.cents : row.cents).toUtf8();
          const QByteArray number = row.number.toUtf8();
          const QByteArray comment = (i % 3 == 0 ? QStringLiteral("Ref %1").arg(i) : QString()).toUtf8();
          const QByteArray uid = pv::newUid().toLatin1();
          sqlite3_bind_int64(insert, 1, pv::CalendarDayConverter::bound(row.day));
          sqlite3_bind_int64(insert, 2, row.cents < 0 ? 2 : 1);
          sqlite3_bind_text(insert, 3, amount.constData(), static_cast<int>(amount.size()), SQLITE_TRANSIENT);
          sqlite3_bind_text(insert, 4, number.constData(), static_cast<int>(number.size()), SQLITE_TRANSIENT);
          sqlite3_bind_text(insert, 5, comment.constData(), static_cast<int>(comment.size()), SQLITE_TRANSIENT);
          sqlite3_bind_text(insert, 6, uid.constData(), static_cast<int>(uid.size()), SQLITE_TRANSIENT);
          sqlite3_bind_int64(insert, 7, now);
          if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(handle));
          sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
          throw std::runtime_error(sqlite3_errmsg(handle));
        }
      }).waitForFinished();
    state.PauseTiming();
    document.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * rows);
  state.counters["us_per_row"] = benchmark::Counter(
      static_cast<double>(rows) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void small(benchmark::internal::Benchmark* b) {
  b->Arg(10'000)->ArgName("rows")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void large(benchmark::internal::Benchmark* b) {
  b->Arg(100'000)->ArgName("rows")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_StatementImport)->Apply(small);
BENCHMARK(BM_StatementImport)->Apply(large);
BENCHMARK(BM_RawInsert)->Apply(small);
BENCHMARK(BM_RawInsert)->Apply(large);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
