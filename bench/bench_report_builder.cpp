// Every report kind's engine run over the generated documents of 10,000,
// 100,000 and 1,000,000 transactions: the filtered view, the kind's
// aggregation and the layout of buildReport, once from lists already in
// memory (what the reports page does on a redraw) and once with the lists
// read from the document first; beside a raw SQL aggregate of the same rows.
// The documents are the ones the start-up benchmarks share (made once, kept
// in $PV_BENCH_CACHE); one is open at a time, every benchmark of a size runs
// before the next size. Each benchmark reports the process's peak resident
// memory so far.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QByteArray>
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
#include "database/values/shared_rows.h"
#include "reports/budget/budget_report.h"
#include "reports/builder/build_report.h"
#include "reports/builder/report_style.h"
#include "reports/conversion/base_converter.h"
#include "reports/criteria/report_kind.h"
#include "reports/filtering/filtered_report_view.h"
#include "reports/filtering/shared_split_groups.h"
#include "reports/performance/performance_report.h"

namespace {

constexpr int kSizes[] = {10'000, 100'000, 1'000'000};

double peakRssMib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Every list a report run reads, as the state values hand them over: the
// transactions in the stream's shared chunks, every one picked with its
// date, as the reports page picks those in scope.
struct Lists {
  pv::AccountList accounts;
  std::shared_ptr<const pv::PickedTransactions> transactions;
  std::optional<pv::TransactionDates> dates;  // kept with the list, as the page keeps them
  pv::SplitList splits;
  std::shared_ptr<const pv::SharedSplitGroups> splitGroups;  // kept with the lines, as the page keeps them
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
        auto picked = std::make_shared<pv::PickedTransactions>();
        picked->list = std::make_shared<const pv::SharedRows<pv::LedgerTransaction>>(
            rowsOf<pv::LedgerTransaction>(c, pv::LedgerTransactionMapping(db.transactions()),
                                          "SELECT * FROM transactions WHERE deleted_at IS NULL"));
        picked->rows.reserve(picked->list->size());
        picked->dates.reserve(picked->list->size());
        for (const pv::LedgerTransaction& t : *picked->list) {
          picked->rows.push_back(&t);
          picked->dates.push_back(t.date);
        }
        l.transactions = std::move(picked);
        l.splits = std::make_shared<const std::vector<pv::LedgerSplit>>(
            rowsOf<pv::LedgerSplit>(c, pv::LedgerSplitMapping(db.transactionSplits()), "SELECT * FROM transaction_splits"));
        l.splitGroups = std::make_shared<const pv::SharedSplitGroups>(l.splits);
        pv::TransactionDates dates;
        for (const pv::LedgerTransaction& t : *l.transactions->list) {
          if (!dates.first || t.date < *dates.first) dates.first = t.date;
          if (!dates.last || t.date > *dates.last) dates.last = t.date;
        }
        l.dates = dates;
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
  int transactions = 0;
  std::unique_ptr<pv::bench::OpenedBenchDocument> open;
  Lists lists;
};

// The document of `transactions`, the one before it closed first.
Document& document(int transactions) {
  static std::unique_ptr<Document> current;
  if (!current || current->transactions != transactions) {
    current.reset();
    auto made = std::make_unique<Document>();
    made->transactions = transactions;
    made->open = std::make_unique<pv::bench::OpenedBenchDocument>(pv::bench::cachedGeneratedDocument(transactions));
    made->lists = readLists(*made->open->db);
    current = std::move(made);
  }
  return *current;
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
  in.pickedTransactions = l.transactions;
  in.splits = l.splits;
  in.splitGroups = l.splitGroups;
  in.knownDates = l.dates;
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

void BM_ReportKind(benchmark::State& state, pv::ReportKind kind, int transactions) {
  const Lists& l = document(transactions).lists;
  const pv::ReportStyle style = styleOf(l);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = runKind(l, kind, style);
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["transactions"] = static_cast<double>(l.transactions->rows.size());
  state.counters["peak_rss_mib"] = peakRssMib();
}

void BM_ReportKindReadingTheDocument(benchmark::State& state, pv::ReportKind kind, int transactions) {
  pv::AppDatabase& db = *document(transactions).open->db;
  for (auto _ : state) {
    const Lists l = readLists(db);
    benchmark::DoNotOptimize(runKind(l, kind, styleOf(l)));
  }
  state.counters["peak_rss_mib"] = peakRssMib();
}

// The raw aggregate beside each kind: one statement, the sums as SQLite's
// floating-point totals, nothing laid out.
void BM_RawSql(benchmark::State& state, const char* sql, int transactions) {
  pv::AppDatabase& db = *document(transactions).open->db;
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

// Every benchmark of a size, in this order, then the next size: a kind's
// run, or the raw statement when `sql` is set.
struct Entry {
  const char* name;
  void (*kindRun)(benchmark::State&, pv::ReportKind, int);
  pv::ReportKind kind{};
  const char* sql = nullptr;
};

const Entry kEntries[] = {
    {"BM_ReportKind/account", BM_ReportKind, pv::ReportKind::account},
    {"BM_ReportKindReadingTheDocument/account", BM_ReportKindReadingTheDocument, pv::ReportKind::account},
    {"BM_RawSql/byAccount", nullptr, {}, kByAccount},
    {"BM_ReportKind/category", BM_ReportKind, pv::ReportKind::category},
    {"BM_ReportKind/subcategory", BM_ReportKind, pv::ReportKind::subcategory},
    {"BM_ReportKindReadingTheDocument/category", BM_ReportKindReadingTheDocument, pv::ReportKind::category},
    {"BM_RawSql/byCategory", nullptr, {}, kByCategory},
    {"BM_ReportKind/payee", BM_ReportKind, pv::ReportKind::payee},
    {"BM_RawSql/byPayee", nullptr, {}, kByPayee},
    {"BM_ReportKind/cashflow", BM_ReportKind, pv::ReportKind::cashflow},
    {"BM_RawSql/byMonth", nullptr, {}, kByMonth},
    {"BM_ReportKind/last30Days", BM_ReportKind, pv::ReportKind::last30Days},
    {"BM_RawSql/last30Days", nullptr, {}, kLast30Days},
    {"BM_ReportKind/transactions", BM_ReportKind, pv::ReportKind::transactions},
    {"BM_RawSql/transactionRows", nullptr, {}, kTransactionRows},
    {"BM_ReportKind/categoryByMonth", BM_ReportKind, pv::ReportKind::categoryByMonth},
    {"BM_ReportKind/subcategoryByMonth", BM_ReportKind, pv::ReportKind::subcategoryByMonth},
    {"BM_RawSql/byCategoryAndMonth", nullptr, {}, kByCategoryAndMonth},
    {"BM_ReportKind/payeeByMonth", BM_ReportKind, pv::ReportKind::payeeByMonth},
    {"BM_RawSql/byPayeeAndMonth", nullptr, {}, kByPayeeAndMonth},
    {"BM_ReportKind/budgetCategory", BM_ReportKind, pv::ReportKind::budgetCategory},
    {"BM_ReportKind/budgetSubcategory", BM_ReportKind, pv::ReportKind::budgetSubcategory},
    {"BM_ReportKindReadingTheDocument/budgetCategory", BM_ReportKindReadingTheDocument, pv::ReportKind::budgetCategory},
    {"BM_RawSql/byCategoryForBudgets", nullptr, {}, kByCategory},
    {"BM_ReportKind/performanceByInvestments", BM_ReportKind, pv::ReportKind::performanceByInvestments},
    {"BM_ReportKindReadingTheDocument/performanceByInvestments", BM_ReportKindReadingTheDocument,
     pv::ReportKind::performanceByInvestments},
    {"BM_RawSql/byInvestment", nullptr, {}, kByInvestment},
};

}  // namespace

int main(int argc, char** argv) {
  for (const int size : kSizes) {
    for (const Entry& entry : kEntries) {
      benchmark::RegisterBenchmark((QByteArray(entry.name) + '/' + QByteArray::number(size)).constData(),
                                   [entry, size](benchmark::State& state) {
                                     if (entry.sql != nullptr) {
                                       BM_RawSql(state, entry.sql, size);
                                     } else {
                                       entry.kindRun(state, entry.kind, size);
                                     }
                                   })
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
