// One account's register in a document of 100,000 generated transactions:
// a plain SQLite read of its rows (beside the watch of
// bench_transaction_watch), buildRegister over its rows and over every
// transaction as one account, a text and an amount query over its lines,
// and the incremental register after an edit of one of its first lines.
// The document is generated and read once per run, outside the timings.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "bench/bench_services.h"
#include "bench/document_generator.h"
#include "bench/event_loop_main.h"
#include "core/money.h"
#include "database/access/register/register_rows.h"
#include "database/access/register/register_update.h"
#include "database/access/transactions/transaction_watches.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/transactions_table.h"
#include "database/values/register/register_query.h"

namespace {

struct Ledger {
  QTemporaryDir folder;
  QString path;
  qint64 account = 0;
  std::vector<pv::Transaction> rows;  // the largest account's, with transfers into it
  std::vector<pv::Transaction> all;   // every live transaction
  pv::RegisterInputs inputs;
};

std::vector<pv::Transaction> read(pv::AppDatabase& db, const QString& sql, std::optional<qint64> account) {
  return db.run<std::vector<pv::Transaction>>([&db, sql, account](pv::Connection& c) {
             pv::Statement select = c.prepare(sql);
             if (account.has_value()) select.bind(1, pv::SqlValue(*account));
             std::vector<pv::Transaction> rows;
             while (select.step()) rows.push_back(db.transactions().map(select.row()));
             return rows;
           })
      .result();
}

// The account's rows read with the watch's own statement.
QString accountRowsSql() { return pv::transactionsForAccountSql(false); }

void fill(Ledger* l) {
  l->path = QDir(l->folder.path()).filePath(QStringLiteral("register.pvdb"));
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(l->path, false, services);
  pv::DocumentShape shape;
  shape.transactions = 100'000;
  (void)pv::generateDocument(*db, shape);
  l->account = db->run<qint64>([](pv::Connection& c) {
                   pv::Statement select = c.prepare(
                       "SELECT account_id FROM transactions WHERE deleted_at IS NULL "
                       "GROUP BY account_id ORDER BY count(*) DESC LIMIT 1");
                   (void)select.step();
                   return select.row().integer(0);
                 })
                   .result();
  l->rows = read(*db, accountRowsSql(), l->account);
  l->all = read(*db, QStringLiteral("SELECT * FROM transactions WHERE deleted_at IS NULL"), std::nullopt);
  for (qint64 id = 1; id <= 2000; ++id) {
    l->inputs.payeeNames.emplace(id, QStringLiteral("Payee %1").arg(id));
    l->inputs.categoryNames.emplace(id, QStringLiteral("Category %1").arg(id));
  }
  for (qint64 id = 1; id <= 20; ++id) l->inputs.accountNames.emplace(id, QStringLiteral("Account %1").arg(id));
  db->close().waitForFinished();
}

Ledger& ledger() {
  static Ledger made;
  static const bool filled = (fill(&made), true);
  (void)filled;
  return made;
}

void BM_RawAccountRead(benchmark::State& state) {
  pv::bench::BenchServices services;
  auto db = pv::bench::openBenchDocument(ledger().path, false, services);
  const QString sql = accountRowsSql();
  std::size_t rows = 0;
  for (auto _ : state) rows = read(*db, sql, ledger().account).size();
  state.counters["rows"] = static_cast<double>(rows);
  db->close().waitForFinished();
}

void BM_BuildRegister(benchmark::State& state) {
  const Ledger& l = ledger();
  for (auto _ : state) benchmark::DoNotOptimize(pv::buildRegister(pv::Decimal(100), l.rows, l.account, l.inputs));
  state.counters["rows"] = static_cast<double>(l.rows.size());
}

void BM_BuildRegisterOfEverything(benchmark::State& state) {
  const Ledger& l = ledger();
  for (auto _ : state) benchmark::DoNotOptimize(pv::buildRegister(pv::Decimal(100), l.all, l.account, l.inputs));
  state.counters["rows"] = static_cast<double>(l.all.size());
}

void query(benchmark::State& state, const QString& text) {
  const Ledger& l = ledger();
  const pv::RegisterData data = pv::buildRegister(pv::Decimal(100), l.rows, l.account, l.inputs);
  pv::RegisterQuery q;
  q.text = text;
  int count = 0;
  for (auto _ : state) count = pv::applyRegisterQuery(data.rows, q, pv::NumberMarks{}).count;
  state.counters["matches"] = count;
}

void BM_TextQuery(benchmark::State& state) { query(state, QStringLiteral("payee 12")); }
void BM_AmountQuery(benchmark::State& state) { query(state, QStringLiteral("12.50")); }

void BM_UpdateAfterAnEarlyEdit(benchmark::State& state) {
  const Ledger& l = ledger();
  const pv::RegisterData last = pv::buildRegister(pv::Decimal(100), l.rows, l.account, l.inputs);
  const qint64 early = last.rows->at(last.rows->size() / 20).id;
  pv::RegisterChange change;
  for (const pv::Transaction& row : l.rows) {
    if (row.id == early) change.before = row;
  }
  change.after = change.before;
  change.after->amount += pv::Decimal(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pv::updateRegister(last, pv::Decimal(100), {change}, l.account, l.inputs));
  }
  state.counters["rows"] = static_cast<double>(last.rows->size());
}

BENCHMARK(BM_RawAccountRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRegisterOfEverything)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AmountQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateAfterAnEarlyEdit)->Unit(benchmark::kMillisecond);

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
