// Every report kind's engine run over the generated document of 100,000
// transactions: the filtered view, the kind's aggregation and the layout of
// buildReport, once from lists already in memory (what the reports page
// does on a redraw) and once with the lists read from the document first;
// beside a raw SQL aggregate of the same rows. The document is the one the
// start-up benchmarks share (made once, kept in $PV_BENCH_CACHE). Each
// benchmark reports the process's peak resident memory so far.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QDate>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "bench/bench_services.h"
#include "bench/cached_documents.h"
#include "core/budget_engine.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transactions_table.h"
#include "reports/budget/budget_report.h"
#include "reports/builder/build_report.h"
#include "reports/builder/report_style.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/performance/performance_report.h"

namespace {

constexpr int kTransactions = 100'000;

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Every list a report run reads, as the state values hand them over.
struct Lists {
  pv::AccountList accounts;
  pv::TransactionList transactions;
  pv::SplitList splits;
  pv::NameTable accountNames, categoryNames, payeeNames, groupNames, bankNames;
  std::vector<pv::FxRate> rates;
  std::optional<qint64> usdId;
  std::map<qint64, QString> currencyCodes;
  std::map<qint64, pv::MoneyStyle> currencyStyles;
  std::vector<pv::BudgetCategory> budgetCategories;
  std::vector<pv::Investment> investments;
  std::vector<pv::InvestmentTransaction> trades;
  std::map<qint64, pv::Decimal> latestPrices;
};

template <class Record, class Table>
std::vector<Record> rowsOf(pv::Connection& c, const Table& table, const char* sql) {
  pv::Statement select = c.prepare(QString::fromLatin1(sql));
  std::vector<Record> rows;
  while (select.step()) rows.push_back(table.map(select.row()));
  return rows;
}

pv::NameTable namesOf(pv::Connection& c, const char* table) {
  pv::Statement select =
      c.prepare(QStringLiteral("SELECT id, name FROM \"%1\" WHERE deleted_at IS NULL").arg(QString::fromLatin1(table)));
  pv::NameTable names;
  while (select.step()) names.emplace(select.row().integer(0), select.row().text(1));
  return names;
}

Lists readLists(pv::AppDatabase& db) {
  return db
      .run<Lists>([&db](pv::Connection& c) {
        Lists l;
        auto accounts = rowsOf<pv::Account>(c, db.accounts(), "SELECT * FROM accounts WHERE deleted_at IS NULL");
        for (const pv::Account& a : accounts) l.accountNames.emplace(a.id, a.name);
        l.accounts = std::make_shared<const std::vector<pv::Account>>(std::move(accounts));
        l.transactions = std::make_shared<const std::vector<pv::Transaction>>(
            rowsOf<pv::Transaction>(c, db.transactions(), "SELECT * FROM transactions WHERE deleted_at IS NULL"));
        l.splits = std::make_shared<const std::vector<pv::TransactionSplit>>(
            rowsOf<pv::TransactionSplit>(c, db.transactionSplits(), "SELECT * FROM transaction_splits"));
        l.categoryNames = namesOf(c, "categories");
        l.payeeNames = namesOf(c, "payees");
        l.groupNames = namesOf(c, "account_groups");
        l.bankNames = namesOf(c, "banks");
        for (const pv::Currency& currency : rowsOf<pv::Currency>(c, db.currencies(), "SELECT * FROM currencies")) {
          l.currencyCodes.emplace(currency.id, currency.code);
          l.currencyStyles.emplace(currency.id, pv::MoneyStyle{.symbol = currency.symbol, .decimalPlaces = 2});
          if (currency.code == QLatin1String("USD") && !l.usdId) l.usdId = currency.id;
        }
        for (const pv::ExchangeRate& r :
             rowsOf<pv::ExchangeRate>(c, db.exchangeRates(), "SELECT * FROM exchange_rates WHERE deleted_at IS NULL")) {
          l.rates.push_back({r.fromCurrencyId, r.toCurrencyId, r.rate, r.date});
        }
        for (const pv::Category& category :
             rowsOf<pv::Category>(c, db.categories(), "SELECT * FROM categories WHERE deleted_at IS NULL")) {
          l.budgetCategories.push_back(
              {category.id, category.name, category.budgetLimit,
               pv::budgetPeriodOf(category.budgetPeriod ? std::optional<int>(static_cast<int>(*category.budgetPeriod))
                                                        : std::nullopt)});
        }
        l.investments =
            rowsOf<pv::Investment>(c, db.investments(), "SELECT * FROM investments WHERE deleted_at IS NULL");
        l.trades = rowsOf<pv::InvestmentTransaction>(c, db.investmentTransactions(),
                                                     "SELECT * FROM investment_transactions WHERE deleted_at IS NULL");
        for (const pv::InvestmentPrice& p : rowsOf<pv::InvestmentPrice>(
                 c, db.investmentPrices(), "SELECT * FROM investment_prices WHERE deleted_at IS NULL ORDER BY date")) {
          l.latestPrices.insert_or_assign(p.investmentId, p.price);
        }
        return l;
      })
      .result();
}

struct Document {
  std::unique_ptr<pv::bench::OpenedBenchDocument> open;
  Lists lists;
};

Document& document() {
  static Document d = [] {
    Document made;
    made.open = std::make_unique<pv::bench::OpenedBenchDocument>(pv::bench::cachedGeneratedDocument(kTransactions));
    made.lists = readLists(*made.open->db);
    return made;
  }();
  return d;
}

// Every date of the ledger: the heaviest run of each kind.
pv::ReportCriteria criteriaFor(pv::ReportKind kind) {
  pv::ReportFilterCriteria criteria{.period = pv::Period(pv::PeriodType::allDates)};
  criteria.useDateFilter = false;
  criteria.includeTransfers = true;
  if (const auto fixed = pv::fixedPeriodOn(kind, QDate(2024, 6, 30))) {
    criteria.period = *fixed;
    criteria.useDateFilter = true;
  }
  return pv::makeCriteria(criteria);
}

pv::FilteredReportViewInputs inputsOf(const Lists& l, pv::ReportKind kind) {
  pv::FilteredReportViewInputs in;
  in.accounts = l.accounts;
  in.transactions = l.transactions;
  in.splits = l.splits;
  in.accountNames = l.accountNames;
  in.categoryNames = l.categoryNames;
  in.payeeNames = l.payeeNames;
  if (kind == pv::ReportKind::account) {
    in.accountGroupNames = l.groupNames;
    in.bankNames = l.bankNames;
  }
  in.rates = l.rates;
  in.baseCurrencyId = l.usdId;
  in.usdCurrencyId = l.usdId;
  in.criteria = criteriaFor(kind);
  in.today = QDate(2024, 6, 30);
  return in;
}

pv::ReportStyle styleOf(const Lists& l) {
  pv::ReportStyle style;
  style.currencyCodes = l.currencyCodes;
  for (const auto& [id, money] : l.currencyStyles) style.currencyStyles.emplace(id, money);
  for (const pv::Account& a : *l.accounts) {
    if (a.currencyId && l.currencyStyles.contains(*a.currencyId)) {
      style.accountStyles.emplace(a.id, l.currencyStyles.at(*a.currencyId));
    }
  }
  if (l.usdId) style.baseStyle = l.currencyStyles.at(*l.usdId);
  style.transferToLabel = [](const QString& name) { return QStringLiteral("Transfer to ") + name; };
  style.transferFromLabel = [](const QString& name) { return QStringLiteral("Transfer from ") + name; };
  return style;
}

// The budgets and the performance report the reports page gathers for the
// budget kinds and the investment kind; empty for the others.
struct KindInputs {
  std::vector<pv::CategoryBudget> budgets;
  std::optional<pv::PerformanceReport> performance;
};

KindInputs kindInputs(const Lists& l, pv::ReportKind kind, const pv::FilteredReportView& view) {
  KindInputs out;
  if (kind == pv::ReportKind::budgetCategory || kind == pv::ReportKind::budgetSubcategory) {
    out.budgets = pv::budgetsInScope(pv::categoryBudgets(l.budgetCategories, view.range(), {}), view.criteria());
  } else if (kind == pv::ReportKind::performanceByInvestments) {
    std::map<qint64, std::optional<qint64>> accountCurrencies;
    for (const pv::Account& a : *l.accounts) accountCurrencies.emplace(a.id, a.currencyId ? a.currencyId : l.usdId);
    std::vector<qint64> ids;
    for (const pv::Account& a : view.reportAccounts()) ids.push_back(a.id);
    pv::BaseConverter converter = view.converter();
    out.performance =
        pv::performanceReport(accountCurrencies, ids, converter, l.latestPrices, l.investments, std::nullopt, l.trades);
  }
  return out;
}

std::size_t runKind(const Lists& l, pv::ReportKind kind, const pv::ReportStyle& style) {
  const pv::FilteredReportView view = pv::FilteredReportView::build(inputsOf(l, kind));
  const KindInputs extra = kindInputs(l, kind, view);
  const pv::ReportData data =
      pv::buildReport(extra.budgets, kind, extra.performance ? &*extra.performance : nullptr, style, view);
  return data.grid.rows.size();
}

void BM_ReportKind(benchmark::State& state, pv::ReportKind kind) {
  const Lists& l = document().lists;
  const pv::ReportStyle style = styleOf(l);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = runKind(l, kind, style);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["transactions"] = static_cast<double>(l.transactions->size());
  state.counters["peak_rss_mib"] = peakRssMib();
}

void BM_ReportKindReadingTheDocument(benchmark::State& state, pv::ReportKind kind) {
  pv::AppDatabase& db = *document().open->db;
  for (auto _ : state) {
    const Lists l = readLists(db);
    benchmark::DoNotOptimize(runKind(l, kind, styleOf(l)));
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

// The raw aggregate beside each kind: one statement, the sums as SQLite's
// floating-point totals, nothing laid out.
void BM_RawSql(benchmark::State& state, const char* sql) {
  pv::AppDatabase& db = *document().open->db;
  for (auto _ : state) {
    const qint64 groups = db.run<qint64>([sql](pv::Connection& c) {
                              pv::Statement select = c.prepare(QString::fromLatin1(sql));
                              qint64 n = 0;
                              while (select.step()) ++n;
                              return n;
                            }).result();
    benchmark::DoNotOptimize(groups);
    state.counters["groups"] = static_cast<double>(groups);
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

// Transactions without split lines by their own category, split lines by
// theirs.
#define PV_CATEGORY_LINES                                                                            \
  "SELECT t.category_id AS category_id, t.payee_id AS payee_id, t.date AS date, t.amount AS amount " \
  "FROM transactions t WHERE t.deleted_at IS NULL AND t.id NOT IN "                                  \
  "(SELECT transaction_id FROM transaction_splits) "                                                 \
  "UNION ALL SELECT s.category_id, t.payee_id, t.date, s.amount FROM transaction_splits s "          \
  "JOIN transactions t ON t.id = s.transaction_id WHERE t.deleted_at IS NULL"

constexpr const char* kByAccount =
    "SELECT account_id, SUM(amount) FROM transactions WHERE deleted_at IS NULL GROUP BY account_id";
constexpr const char* kByCategory = "SELECT category_id, SUM(amount) FROM (" PV_CATEGORY_LINES ") GROUP BY category_id";
constexpr const char* kByPayee = "SELECT payee_id, SUM(amount) FROM (" PV_CATEGORY_LINES ") GROUP BY payee_id";
constexpr const char* kByMonth =
    "SELECT strftime('%Y-%m', date, 'unixepoch') AS month, SUM(amount) FROM transactions "
    "WHERE deleted_at IS NULL GROUP BY month";
constexpr const char* kLast30Days =
    "SELECT date, COUNT(*), SUM(amount) FROM transactions WHERE deleted_at IS NULL "
    "AND date BETWEEN unixepoch('2024-05-31 10:00') AND unixepoch('2024-06-30 10:00') GROUP BY date";
constexpr const char* kTransactionRows =
    "SELECT t.date, a.name, p.name, c.name, t.amount FROM transactions t JOIN accounts a ON a.id = t.account_id "
    "LEFT JOIN payees p ON p.id = t.payee_id LEFT JOIN categories c ON c.id = t.category_id "
    "WHERE t.deleted_at IS NULL ORDER BY t.date, t.id";
constexpr const char* kByCategoryAndMonth =
    "SELECT category_id, strftime('%Y-%m', date, 'unixepoch') AS month, SUM(amount) FROM (" PV_CATEGORY_LINES
    ") GROUP BY category_id, month";
constexpr const char* kByPayeeAndMonth =
    "SELECT payee_id, strftime('%Y-%m', date, 'unixepoch') AS month, SUM(amount) FROM (" PV_CATEGORY_LINES
    ") GROUP BY payee_id, month";
constexpr const char* kByInvestment =
    "SELECT investment_id, SUM(count * price), SUM(commission), SUM(dividend) FROM investment_transactions "
    "WHERE deleted_at IS NULL GROUP BY investment_id";

}  // namespace

BENCHMARK_CAPTURE(BM_ReportKind, account, pv::ReportKind::account)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKindReadingTheDocument, account, pv::ReportKind::account)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byAccount, kByAccount)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, category, pv::ReportKind::category)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, subcategory, pv::ReportKind::subcategory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKindReadingTheDocument, category, pv::ReportKind::category)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byCategory, kByCategory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, payee, pv::ReportKind::payee)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byPayee, kByPayee)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, cashflow, pv::ReportKind::cashflow)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byMonth, kByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, last30Days, pv::ReportKind::last30Days)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, last30Days, kLast30Days)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, transactions, pv::ReportKind::transactions)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, transactionRows, kTransactionRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, categoryByMonth, pv::ReportKind::categoryByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, subcategoryByMonth, pv::ReportKind::subcategoryByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byCategoryAndMonth, kByCategoryAndMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, payeeByMonth, pv::ReportKind::payeeByMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byPayeeAndMonth, kByPayeeAndMonth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, budgetCategory, pv::ReportKind::budgetCategory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, budgetSubcategory, pv::ReportKind::budgetSubcategory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKindReadingTheDocument, budgetCategory, pv::ReportKind::budgetCategory)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byCategoryForBudgets, kByCategory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKind, performanceByInvestments, pv::ReportKind::performanceByInvestments)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReportKindReadingTheDocument, performanceByInvestments, pv::ReportKind::performanceByInvestments)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawSql, byInvestment, kByInvestment)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
