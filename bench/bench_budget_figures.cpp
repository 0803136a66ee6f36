// The categories page's budget figures: budgetFiguresFor with 500 categories
// (five levels of paths, every budget period) over the 100,000 transactions
// of a generated ledger, beside a raw SQL sum by category of the same
// month. The page redraws on every change of the ledger. The generated
// document is cached (see cached_documents.h).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <set>
#include <stdexcept>
#include <vector>

#include "bench/cached_documents.h"
#include "bench/event_loop_main.h"
#include "core/budget_figures.h"
#include "core/calendar_day.h"
#include "database/engine/connection.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/budgets/category_budget_figures.h"
#include "reports/conversion/base_converter.h"

namespace {

constexpr int kTransactions = 100'000;
constexpr int kCategories = 500;

QString cachedBudgetDocument() {
  const QString path = QDir(pv::bench::benchCacheFolder()).filePath(QStringLiteral("budget-%1.pvdb").arg(kTransactions));
  if (QFile::exists(path)) return path;
  const QString making = path + QStringLiteral(".making");
  QFile::remove(making);
  {
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(making, false, services);
    pv::DocumentShape shape;
    shape.transactions = kTransactions;
    shape.categories = kCategories;
    (void)pv::generateDocument(*db, shape);
    db->close().waitForFinished();
  }
  if (!QFile::rename(making, path)) throw std::runtime_error("could not keep the generated document");
  return path;
}

template <class Row, class TableOf>
std::vector<Row> readAll(pv::AppDatabase& db, const char* sql, TableOf tableOf) {
  return pv::bench::waitFor(db.run<std::vector<Row>>([&db, sql, tableOf](pv::Connection& c) {
    pv::Statement select = c.prepare(QString::fromLatin1(sql));
    std::vector<Row> rows;
    while (select.step()) rows.push_back(tableOf(db).map(select.row()));
    return rows;
  }));
}

struct Ledger {
  std::unique_ptr<pv::bench::OpenedBenchDocument> document;
  std::vector<pv::Account> accounts;
  std::set<qint64> accountIds;
  std::vector<pv::Category> categories;
  std::vector<pv::BudgetLimitHistoryData> amounts;
  std::vector<pv::LedgerTransaction> transactions;
  std::vector<pv::LedgerSplit> splits;
  QDate today;
};

Ledger& ledger() {
  static Ledger* const l = [] {
    auto* out = new Ledger;
    out->document = std::make_unique<pv::bench::OpenedBenchDocument>(cachedBudgetDocument());
    pv::AppDatabase& db = *out->document->db;
    out->accounts = readAll<pv::Account>(db, R"(SELECT * FROM "accounts" WHERE "deleted_at" IS NULL)",
                                         [](pv::AppDatabase& d) -> const auto& { return d.accounts(); });
    out->categories = readAll<pv::Category>(db, R"(SELECT * FROM "categories" WHERE "deleted_at" IS NULL)",
                                            [](pv::AppDatabase& d) -> const auto& { return d.categories(); });
    out->transactions = readAll<pv::LedgerTransaction>(
        db, R"(SELECT * FROM "transactions" WHERE "deleted_at" IS NULL)",
        [](pv::AppDatabase& d) { return pv::LedgerTransactionMapping(d.transactions()); });
    out->splits = readAll<pv::LedgerSplit>(db, R"(SELECT * FROM "transaction_splits")", [](pv::AppDatabase& d) {
      return pv::LedgerSplitMapping(d.transactionSplits());
    });
    for (const pv::Account& a : out->accounts) out->accountIds.insert(a.id);
    // Paths ten wide and up to five deep; every period among the budgets; two
    // years of month amounts on one category in five.
    for (std::size_t i = 0; i < out->categories.size(); ++i) {
      pv::Category& c = out->categories[i];
      QString path = QStringLiteral("Top %1").arg(i / 100);
      for (std::size_t level = 0, n = i % 100; level < i % 5; ++level, n /= 3) path += QStringLiteral(":Sub %1").arg(n % 3);
      c.name = path + QStringLiteral(":Leaf %1").arg(i);
      c.budgetPeriod = static_cast<qint64>(1 + i % 10);
      if (i % 5 == 0) {
        for (int m = 0; m < 24; ++m) {
          pv::BudgetLimitHistoryData row;
          row.id = static_cast<qint64>(out->amounts.size() + 1);
          row.categoryId = c.id;
          row.month = QDate(2023, 1, 1).addMonths(m);
          row.limit = pv::Decimal(-(m + 1) * 10);
          out->amounts.push_back(row);
        }
      }
    }
    QDate last;
    for (const pv::LedgerTransaction& t : out->transactions) last = std::max(last, t.date.toDate());
    out->today = last.addDays(-10);
    pv::bench::beforeApplicationEnds([out] { out->document.reset(); });
    return out;
  }();
  return *l;
}

void BM_BudgetFiguresFor(benchmark::State& state) {
  Ledger& l = ledger();
  std::size_t paths = 0;
  for (auto _ : state) {
    pv::BaseConverter converter = pv::BaseConverter::forAccounts(l.accounts, 1, 1, {}, {});
    const pv::BudgetFigures figures =
        pv::budgetFiguresFor(l.accountIds, l.categories, converter, l.amounts, l.today, l.splits, l.transactions);
    paths = figures.size();
    benchmark::DoNotOptimize(figures.inOrder().data());
  }
  state.counters["categories"] = static_cast<double>(l.categories.size());
  state.counters["paths"] = static_cast<double>(paths);
  state.counters["transactions"] = static_cast<double>(l.transactions.size());
}
BENCHMARK(BM_BudgetFiguresFor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same month's net by category in SQLite, transactions with a category
// and split lines, amounts summed as decimals would not be: a floor to
// compare with, not the same answer.
void BM_RawSqlSumByCategoryOfTheMonth(benchmark::State& state) {
  Ledger& l = ledger();
  pv::AppDatabase& db = *l.document->db;
  const QDate first(l.today.year(), l.today.month(), 1);
  const qint64 from = pv::storedSecondsOfCalendarDay(first);
  const qint64 to = pv::storedSecondsOfCalendarDay(first.addMonths(1).addDays(-1));
  for (auto _ : state) {
    const int groups = pv::bench::waitFor(db.run<int>([from, to](pv::Connection& c) {
      pv::Statement select = c.prepare(QStringLiteral(
          R"(SELECT category_id, SUM(CASE type WHEN 1 THEN amount ELSE -amount END) FROM (
               SELECT t.type, t.category_id, t.amount FROM transactions t
                 WHERE t.deleted_at IS NULL AND t.type <> 3 AND t.date BETWEEN ?1 AND ?2
                   AND t.id NOT IN (SELECT transaction_id FROM transaction_splits)
               UNION ALL
               SELECT t.type, s.category_id, s.amount FROM transaction_splits s
                 JOIN transactions t ON t.id = s.transaction_id
                 WHERE t.deleted_at IS NULL AND t.type <> 3 AND t.date BETWEEN ?1 AND ?2)
             WHERE category_id IS NOT NULL GROUP BY category_id)"));
      select.bind(1, pv::SqlValue(from));
      select.bind(2, pv::SqlValue(to));
      int n = 0;
      while (select.step()) ++n;
      return n;
    }));
    benchmark::DoNotOptimize(groups);
  }
}
BENCHMARK(BM_RawSqlSumByCategoryOfTheMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

PV_BENCHMARK_MAIN_WITH_EVENT_LOOP();
