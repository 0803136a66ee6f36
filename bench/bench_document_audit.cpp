// The doctor's audit of one snapshot: every check over a synthetic ledger of
// 10,000, 100,000 and 1,000,000 transactions with split lines, tags,
// attachments, schedules and investment trades, sound apart from a few
// damaged rows of each kind. Beside it, the audit of the generated document
// of each size (read untimed into a snapshot) and a raw SQLite program over a
// copy of the same file that looks for the same damage with hand-written
// anti-joins; "ratio" is the audit's time over the raw program's.
//
// Documents are generated once into $PV_BENCH_CACHE (default: a folder in the
// system's temporary folder) and reused; 1,000,000 takes a few minutes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <random>
#include <stdexcept>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "core/validation.h"
#include "database/schema/converters.h"
#include "documents/doctor/document_audit.h"
#include "documents/doctor/document_snapshot.h"

namespace {

using pv::Decimal;

pv::DocumentSnapshot snapshotOf(int transactions) {
  pv::DocumentSnapshot s;
  std::mt19937_64 rng(48);
  std::uniform_int_distribution<std::int64_t> cents(1, 500'000);
  for (qint64 id = 1; id <= 4; ++id) {
    pv::Currency c;
    c.id = id;
    c.code = QStringList{QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP"),
                         QStringLiteral("usd")}[static_cast<int>(id - 1)];
    c.symbol = QStringLiteral("$");
    c.decimalPlaces = 2;
    s.currencies.push_back(c);
  }
  for (qint64 id = 1; id <= 12; ++id) {
    pv::Account a;
    a.id = id;
    a.portfolioId = id <= 10 ? 1 : 2;
    a.name = QStringLiteral("Account %1").arg(id);
    a.currencyId = 1 + id % 3;
    s.accounts.push_back(a);
  }
  for (qint64 id = 1; id <= 80; ++id) s.categories.push_back(pv::Category{.id = id});
  for (qint64 id = 1; id <= 600; ++id) s.payees.push_back(pv::Payee{.id = id});
  for (qint64 id = 1; id <= 24; ++id) s.tags.push_back(pv::Tag{.id = id});
  qint64 splitId = 0;
  qint64 linkId = 0;
  for (int i = 0; i < transactions; ++i) {
    pv::Transaction t;
    t.id = i + 1;
    t.accountId = 1 + i % 12;
    t.date = QDate(2018, 1, 1).addDays(i % 2500);
    t.type = i % 17 == 0 ? 3 : 2;
    if (t.type == 3) t.transferAccountId = 1 + (i + 1) % 12;
    t.payeeId = 1 + i % 600;
    t.categoryId = 1 + i % 80;
    t.amount = Decimal::fromUnscaled(cents(rng), 2);
    if (i % 8 == 0 && t.type != 3) {
      // Three lines that add up, or a sixteenth of them off by one cent.
      const Decimal third = Decimal::fromUnscaled(100, 2);
      for (int line = 0; line < 3; ++line) {
        pv::TransactionSplit split;
        split.id = ++splitId;
        split.transactionId = t.id;
        split.categoryId = 1 + line;
        split.amount = line < 2 ? third : t.amount - third - third + (i % 128 == 0 ? Decimal(1) : Decimal(0));
        s.splits.push_back(split);
      }
    }
    if (i % 5 == 0) s.transactionTags.push_back(pv::TransactionTag{.id = ++linkId, .transactionId = t.id, .tagId = 1 + i % 24});
    if (i % 50 == 0) {
      pv::TransactionAttachment a;
      a.id = static_cast<qint64>(s.attachments.size()) + 1;
      a.transactionId = t.id;
      a.storedPath = QStringLiteral("receipt-%1.pdf").arg(i);
      s.attachments.push_back(a);
      s.attachmentFileNames.push_back(a.storedPath);
    }
    s.transactions.push_back(std::move(t));
  }
  for (qint64 id = 1; id <= 60; ++id) {
    pv::ScheduledTransaction st;
    st.id = id;
    st.portfolioId = 1;
    st.accountId = 1 + id % 12;
    st.amount = Decimal(100);
    st.nextDate = QDate(2026, 1, 1).addDays(static_cast<int>(id));
    s.schedules.push_back(st);
  }
  for (qint64 id = 1; id <= 50; ++id) {
    pv::Investment inv;
    inv.id = id;
    inv.symbol = QStringLiteral("SEC%1").arg(id);
    inv.currencyId = 1 + id % 3;
    s.investments.push_back(inv);
    for (int trade = 0; trade < 12; ++trade) {
      pv::InvestmentTransaction it;
      it.id = static_cast<qint64>(s.investmentTransactions.size()) + 1;
      it.investmentId = id;
      it.accountId = 1 + (id + trade) % 12;
      it.type = 1 + trade % 2;
      it.count = Decimal(10);
      it.price = Decimal::fromUnscaled(12345, 2);
      it.linkedTransactionId = 1 + (it.id * 37) % transactions;
      s.investmentTransactions.push_back(it);
    }
  }
  for (qint64 id = 1; id <= 300; ++id) {
    pv::ExchangeRate r;
    r.id = id;
    r.fromCurrencyId = 1 + id % 3;
    r.toCurrencyId = 1 + (id + 1) % 3;
    r.date = QDate(2025, 1, 1).addDays(static_cast<int>(id));
    r.rate = Decimal::fromUnscaled(11000 + id, 4);
    s.exchangeRates.push_back(r);
  }
  return s;
}

void BM_AuditDocument(benchmark::State& state) {
  const pv::DocumentSnapshot snapshot = snapshotOf(static_cast<int>(state.range(0)));
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  std::size_t findings = 0;
  for (auto _ : state) {
    const pv::AuditReport report = pv::auditDocument(snapshot, now, pv::NumberMarks{});
    findings = report.findings.size();
    benchmark::DoNotOptimize(findings);
  }
  state.counters["findings"] = static_cast<double>(findings);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AuditDocument)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

QString generatedDocument(int transactions) { return pv::bench::cachedGeneratedDocument(transactions); }

template <class TableType>
auto rowsOf(pv::Connection& connection, const TableType& table) {
  pv::Statement select = connection.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY id").arg(table.sqlName()));
  std::vector<decltype(table.map(select.row()))> rows;
  while (select.step()) rows.push_back(table.map(select.row()));
  return rows;
}

// The tables the referential and shape checks read, as the doctor reads them.
pv::DocumentSnapshot snapshotOfFile(const QString& path) {
  pv::bench::BenchServices services;
  const std::unique_ptr<pv::AppDatabase> db = pv::bench::openBenchDocument(path, false, services);
  pv::DocumentSnapshot s;
  db->run<void>([&db, &s](pv::Connection& c) {
      s.accounts = rowsOf(c, db->accounts());
      s.transactions = rowsOf(c, db->transactions());
      s.splits = rowsOf(c, db->transactionSplits());
      s.transactionTags = rowsOf(c, db->transactionTags());
      s.tags = rowsOf(c, db->tags());
      s.attachments = rowsOf(c, db->transactionAttachments());
      s.categories = rowsOf(c, db->categories());
      s.payees = rowsOf(c, db->payees());
      s.schedules = rowsOf(c, db->scheduledTransactions());
      s.currencies = rowsOf(c, db->currencies());
      s.investments = rowsOf(c, db->investments());
      s.investmentTransactions = rowsOf(c, db->investmentTransactions());
    }).waitForFinished();
  db->close().waitForFinished();
  return s;
}

// Row ids that point at nothing, and the rows of the ledger's own shape
// checks, as a hand-written program would ask SQLite for them.
const char* const kRawChecks[] = {
    "SELECT s.id FROM transaction_splits s WHERE NOT EXISTS (SELECT 1 FROM transactions t WHERE t.id = "
    "s.transaction_id)",
    "SELECT l.id FROM transaction_tags l WHERE NOT EXISTS (SELECT 1 FROM transactions t WHERE t.id = "
    "l.transaction_id) OR NOT EXISTS (SELECT 1 FROM tags g WHERE g.id = l.tag_id)",
    "SELECT a.id FROM transaction_attachments a WHERE a.transaction_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
    "transactions t WHERE t.id = a.transaction_id)",
    "SELECT t.id FROM transactions t WHERE t.category_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM categories c "
    "WHERE c.id = t.category_id)",
    "SELECT s.id FROM transaction_splits s WHERE s.category_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
    "categories c WHERE c.id = s.category_id)",
    "SELECT t.id FROM transactions t WHERE t.payee_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM payees p WHERE "
    "p.id = t.payee_id)",
    "SELECT t.id FROM transactions t WHERE NOT EXISTS (SELECT 1 FROM accounts a WHERE a.id = t.account_id)",
    "SELECT t.id FROM transactions t WHERE t.transfer_account_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
    "accounts a WHERE a.id = t.transfer_account_id)",
    "SELECT s.id FROM transaction_splits s WHERE s.transfer_account_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
    "accounts a WHERE a.id = s.transfer_account_id)",
    "SELECT id FROM transactions WHERE (type = 3 AND (transfer_account_id IS NULL OR transfer_account_id = "
    "account_id)) OR (type <> 3 AND (transfer_account_id IS NOT NULL OR transfer_amount IS NOT NULL OR "
    "transfer_state IS NOT NULL))",
    "SELECT t.id FROM transactions t JOIN accounts a ON a.id = t.account_id JOIN accounts b ON b.id = "
    "t.transfer_account_id WHERE t.type = 3 AND a.portfolio_id <> b.portfolio_id",
    "SELECT s.id FROM transaction_splits s JOIN transactions t ON t.id = s.transaction_id WHERE t.type = 3",
    "SELECT id FROM transactions WHERE type NOT IN (1, 2, 3) OR state NOT IN (0, 1, 2, 3) OR (transfer_state IS "
    "NOT NULL AND transfer_state NOT IN (0, 1, 2, 3))",
};

// The split lines against their transaction's amount and the zero amounts,
// summed exactly as the audit does.
std::size_t rawAmountChecks(sqlite3* handle) {
  std::size_t found = 0;
  sqlite3_stmt* lines = nullptr;
  sqlite3_prepare_v2(handle,
                     "SELECT s.transaction_id, s.amount, t.amount FROM transaction_splits s JOIN transactions t ON "
                     "t.id = s.transaction_id ORDER BY s.transaction_id, s.id",
                     -1, &lines, nullptr);
  const auto decimalAt = [](sqlite3_stmt* statement, int column) {
    return pv::DecimalConverter::fromSql(
        std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
  };
  qint64 current = -1;
  pv::Decimal parent;
  std::vector<pv::Decimal> amounts;
  const auto close = [&] {
    if (current >= 0 && !pv::Validate::splitsSumToParent(parent, amounts).isValid()) ++found;
    amounts.clear();
  };
  while (sqlite3_step(lines) == SQLITE_ROW) {
    const qint64 transaction = sqlite3_column_int64(lines, 0);
    if (transaction != current) {
      close();
      current = transaction;
      parent = decimalAt(lines, 2);
    }
    amounts.push_back(decimalAt(lines, 1));
  }
  close();
  sqlite3_finalize(lines);
  sqlite3_stmt* amountsOf = nullptr;
  sqlite3_prepare_v2(handle, "SELECT amount FROM transactions", -1, &amountsOf, nullptr);
  while (sqlite3_step(amountsOf) == SQLITE_ROW) {
    if (decimalAt(amountsOf, 0).isZero()) ++found;
  }
  sqlite3_finalize(amountsOf);
  return found;
}

std::size_t rawAudit(sqlite3* handle) {
  std::size_t found = 0;
  for (const char* sql : kRawChecks) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(handle, sql, -1, &select, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(handle));
    }
    while (sqlite3_step(select) == SQLITE_ROW) found += static_cast<std::size_t>(sqlite3_column_int64(select, 0) != 0);
    sqlite3_finalize(select);
  }
  return found + rawAmountChecks(handle);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The audit of the generated document, timed; the raw program's time and
// the ratio as counters.
void BM_AuditBesideRaw(benchmark::State& state) {
  const QTemporaryDir folder;
  const QString copy = QDir(folder.path()).filePath(QStringLiteral("audit.pvdb"));
  if (!QFile::copy(generatedDocument(static_cast<int>(state.range(0))), copy)) {
    state.SkipWithError("could not copy the generated document");
    return;
  }
  const pv::DocumentSnapshot snapshot = snapshotOfFile(copy);
  sqlite3* handle = nullptr;
  sqlite3_open_v2(QFile::encodeName(copy).constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
  (void)rawAudit(handle);  // warms the page cache
  const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
  double audit = 0;
  double raw = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    const pv::AuditReport report = pv::auditDocument(snapshot, now, pv::NumberMarks{});
    const double took = secondsSince(start);
    benchmark::DoNotOptimize(report.findings.size());
    audit += took;
    state.SetIterationTime(took);
    start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(rawAudit(handle));
    raw += secondsSince(start);
  }
  sqlite3_close(handle);
  state.counters["raw_ms"] = raw * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = audit / raw;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AuditBesideRaw)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
