#include "import/legacy/sample_data.h"

#include <QCoreApplication>
#include <QDir>

#include "app/state/catalog_source.h"
#include "core/clock.h"
#include "core/decimal.h"
#include "core/enums.h"
#include "core/local_day.h"
#include "database/access/accounts/accounts.h"
#include "database/access/lists/payees_and_categories.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/investments.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/stamps/natural_key_inserts.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/reconciliations_table.h"
#include "import/legacy/legacy_json.h"
#include "import/legacy/legacy_mapping.h"
#include "investments/investment_service.h"

namespace pv {

namespace {

Decimal dec(const char* text) { return *Decimal::parse(text); }

QDate daysBefore(QDate day, int n) { return day.addDays(-n); }

std::optional<qint64> firstLiveIdNamed(TransactionContext& tx, std::string_view table, const QString& name) {
  Statement select = tx.connection().prepare(std::string("SELECT id FROM ") + std::string(table) +
                                             " WHERE name = ? AND deleted_at IS NULL ORDER BY id LIMIT 1");
  select.bind(1, SqlValue(name));
  if (!select.step()) return std::nullopt;
  return select.row().integer(0);
}

// Today's price and change, then the price 7 and 14 days back.
void seedPriceHistory(AppDatabase& db, TransactionContext& tx, qint64 investment, QDate today, const Decimal& price,
                      const Decimal& change) {
  const auto write = [&](int days, const Decimal& value, const Decimal& delta) {
    upsertInvestmentPrice(db, tx,
                          InvestmentPricesCompanion{.investmentId = investment,
                                                    .date = daysBefore(today, days),
                                                    .price = value,
                                                    .change = delta});
  };
  write(14, price * dec("0.96"), Decimal());
  write(7, price * dec("0.98"), Decimal());
  write(0, price, change);
}

struct Holding {
  const char* symbol;
  const char* name;
  const char* provider;
  const char* count;  // none: on the watch list
  const char* buyPrice;
  const char* price;
  const char* change;
};

constexpr Holding kHoldings[] = {
    {"GOOGL", "Alphabet Inc.", "finnhub", "5", "140.00", "178.30", "2.10"},
    {"AMZN", "Amazon.com Inc.", "alphavantage", "6", "155.00", "189.40", "-0.80"},
    {"NVDA", "NVIDIA Corp.", "twelvedata", "10", "95.00", "128.60", "4.50"},
    {"META", "Meta Platforms Inc.", "fmp", "4", "480.00", "612.00", "6.20"},
    {"TSLA", "Tesla Inc.", "alpaca", "7", "240.00", "265.50", "-3.10"},
    {"NFLX", "Netflix Inc.", "polygon", "2", "610.00", "705.20", "8.40"},
    {"AMD", "Advanced Micro Devices", "eodhd", "12", "140.00", "168.90", "1.90"},
    {"INTC", "Intel Corp.", "tiingo", "20", "42.00", "34.15", "-0.55"},
    {"DIS", "Walt Disney Co.", "marketstack", "9", "105.00", "118.70", "0.95"},
    {"VOO", "Vanguard S&P 500 ETF", "yahoo", nullptr, nullptr, "545.00", "2.00"},
};

qint64 addSecurity(AppDatabase& db, TransactionContext& tx, const QString& symbol, const QString& name,
                   const QString& provider) {
  return addInvestment(db, tx, InvestmentsCompanion{.symbol = symbol, .name = name, .type = 1, .quoteProvider = provider});
}

void seedInvestments(AppDatabase& db, TransactionContext& tx, QDate today) {
  const qint64 brokerage = addAccount(db, tx,
                                      NewAccount{.name = QStringLiteral("Brokerage"),
                                                 .initialBalance = Decimal(),
                                                 .currencyId = usdCurrencyId(db, tx),
                                                 .number = QStringLiteral("BR-001"),
                                                 .accountType = AccountType::investment});
  const QDate buyDay = daysBefore(today, 30);
  if (const std::optional<qint64> checking = firstLiveIdNamed(tx, "accounts", QStringLiteral("Checking"))) {
    (void)addTransaction(db, tx,
                         NewTransaction{.accountId = *checking,
                                        .date = daysBefore(buyDay, 1),
                                        .type = TransactionType::transfer,
                                        .amount = Decimal(20000),
                                        .state = TransactionState::uncleared,
                                        .transferAccountId = brokerage,
                                        .transferAmount = Decimal(20000)});
  }
  InvestmentService trades(db);
  const auto trade = [&](qint64 investment, const QString& symbol, QDate day, InvestmentTransactionType type,
                         TradeFigures figures) {
    (void)trades.addInvestmentTransaction(tx, brokerage, day, investment, symbol, type, figures);
  };
  const QString aaplSymbol = QStringLiteral("AAPL");
  const QString msftSymbol = QStringLiteral("MSFT");
  const qint64 aapl = addSecurity(db, tx, aaplSymbol, QStringLiteral("Apple Inc."), QStringLiteral("yahoo"));
  const qint64 msft = addSecurity(db, tx, msftSymbol, QStringLiteral("Microsoft Corp."), QStringLiteral("yahoo"));
  trade(aapl, aaplSymbol, buyDay, InvestmentTransactionType::buy, {.count = Decimal(15), .price = dec("185.20")});
  trade(msft, msftSymbol, buyDay, InvestmentTransactionType::buy, {.count = Decimal(8), .price = dec("410.00")});
  trade(aapl, aaplSymbol, daysBefore(today, 10), InvestmentTransactionType::sell,
        {.count = Decimal(3), .price = dec("198.00")});
  trade(msft, msftSymbol, daysBefore(today, 5), InvestmentTransactionType::dividend, {.dividend = dec("9.60")});
  seedPriceHistory(db, tx, aapl, today, dec("201.50"), dec("1.25"));
  seedPriceHistory(db, tx, msft, today, dec("428.75"), dec("3.40"));

  for (const Holding& holding : kHoldings) {
    const QString symbol = QString::fromUtf8(holding.symbol);
    const qint64 id =
        addSecurity(db, tx, symbol, QString::fromUtf8(holding.name), QString::fromUtf8(holding.provider));
    if (holding.count != nullptr) {
      trade(id, symbol, buyDay, InvestmentTransactionType::buy,
            {.count = dec(holding.count), .price = dec(holding.buyPrice)});
    }
    seedPriceHistory(db, tx, id, today, dec(holding.price), dec(holding.change));
  }
}

void seedExchangeRates(AppDatabase& db, TransactionContext& tx, QDate today) {
  const std::optional<qint64> usd = lowestCurrencyIdWithCode(db, tx, QStringLiteral("USD"));
  const std::optional<qint64> eur = lowestCurrencyIdWithCode(db, tx, QStringLiteral("EUR"));
  if (!usd || !eur) return;
  upsertExchangeRate(db, tx, ExchangeRatesCompanion::insert(*eur, *usd, daysBefore(today, 30), dec("1.0842")));
  upsertExchangeRate(db, tx, ExchangeRatesCompanion::insert(*eur, *usd, today, dec("1.0918")));
}

void seedPayeeRules(AppDatabase& db, TransactionContext& tx) {
  const auto rule = [&](const QString& payee, const QString& category) {
    const std::optional<qint64> payeeId = firstLiveIdNamed(tx, "payees", payee);
    const std::optional<qint64> categoryId = firstLiveIdNamed(tx, "categories", category);
    if (payeeId && categoryId) setPayeeDefaultCategory(db, tx, *payeeId, *categoryId);
  };
  rule(QStringLiteral("Pacific Gas & Electric"), QStringLiteral("Utilities:Electric"));
  rule(QStringLiteral("Netflix"), QStringLiteral("Entertainment:Streaming"));
}

void seedReconciliationHistory(AppDatabase& db, TransactionContext& tx, QDate today) {
  const std::optional<qint64> checking = firstLiveIdNamed(tx, "accounts", QStringLiteral("Checking"));
  if (!checking) return;
  for (const auto& [days, balance] : {std::pair{60, "3120.45"}, std::pair{30, "3684.12"}}) {
    const QDate day = daysBefore(today, days);
    const Decimal ending = dec(balance);
    ReconciliationsCompanion row = ReconciliationsCompanion::insert(*checking, day, ending);
    if (const std::optional<QString> uid = reconciliationUidForInsert(db, tx, *checking, day, ending)) row.uid = uid;
    (void)db.reconciliations().insert(tx.connection(), row);
  }
}

void seedSampleExtras(AppDatabase& db, TransactionContext& tx, QDate today) {
  seedInvestments(db, tx, today);
  seedExchangeRates(db, tx, today);
  seedPayeeRules(db, tx);
  seedReconciliationHistory(db, tx, today);
}

QDate shifted(QDate day, qint64 shift) { return day.addDays(shift); }

}  // namespace

ImportPlan redateToToday(const ImportPlan& plan, QDate today) {
  if (plan.transactions.empty()) return plan;
  QDate latest = plan.transactions.front().date;
  for (const PlanTransaction& t : plan.transactions) {
    if (t.date > latest) latest = t.date;
  }
  const qint64 shift = latest.daysTo(today);
  if (shift == 0) return plan;

  std::vector<PlanTransaction> transactions;
  transactions.reserve(plan.transactions.size());
  for (const PlanTransaction& t : plan.transactions) {
    transactions.push_back(PlanTransaction{.legacyId = t.legacyId,
                                           .accountLegacyId = t.accountLegacyId,
                                           .date = shifted(t.date, shift),
                                           .type = t.type,
                                           .state = t.state,
                                           .payeeLegacyId = t.payeeLegacyId,
                                           .categoryLegacyId = t.categoryLegacyId,
                                           .amount = t.amount,
                                           .number = t.number,
                                           .transferNumber = t.transferNumber,
                                           .comment = t.comment,
                                           .transferAccountLegacyId = t.transferAccountLegacyId,
                                           .transferAmount = t.transferAmount,
                                           .transferState = t.transferState,
                                           .splits = t.splits,
                                           .tagLegacyIds = t.tagLegacyIds,
                                           .uid = t.uid});
  }
  std::vector<PlanBill> bills;
  bills.reserve(plan.bills.size());
  for (const PlanBill& b : plan.bills) {
    bills.push_back(PlanBill{.accountLegacyId = b.accountLegacyId,
                             .payeeLegacyId = b.payeeLegacyId,
                             .categoryLegacyId = b.categoryLegacyId,
                             .amount = b.amount,
                             .type = b.type,
                             .frequency = b.frequency,
                             .nextDate = shifted(b.nextDate, shift),
                             .automatic = b.automatic,
                             .comment = b.comment,
                             .leadDays = b.leadDays,
                             .transferAccountLegacyId = b.transferAccountLegacyId,
                             .transferAmount = b.transferAmount,
                             .paymentsLeft = b.paymentsLeft,
                             .legacyExpression = QString(),
                             .amountFormula = std::nullopt,
                             .transferAmountFormula = std::nullopt,
                             .splits = b.splits,
                             .tagLegacyIds = b.tagLegacyIds});
  }
  return ImportPlan{.currencies = plan.currencies,
                    .accountGroups = plan.accountGroups,
                    .banks = plan.banks,
                    .accounts = plan.accounts,
                    .payees = plan.payees,
                    .categories = plan.categories,
                    .transactions = std::move(transactions),
                    .bills = std::move(bills),
                    .tags = plan.tags,
                    .exchangeRates = {},
                    .investments = {},
                    .investmentTransactions = {},
                    .budgetLimits = {},
                    .baseCurrencyLegacyId = plan.baseCurrencyLegacyId,
                    .fiscalYearMonth = plan.fiscalYearMonth,
                    .fiscalYearDay = plan.fiscalYearDay,
                    .report = plan.report,
                    .stashPayload = plan.stashPayload};
}

QFuture<ImportResult> loadSampleData(AppDatabase& db, std::shared_ptr<CatalogSource> source) {
  return loadSampleData(db, std::move(source), localDay(db.clock().now(), db.computerClock()));
}

namespace {

std::shared_ptr<const ImportPlan> samplePlan(const std::shared_ptr<CatalogSource>& source, QDate today) {
  std::optional<QString> text = source ? source->sampleTemplateJson() : std::nullopt;
  if (!text) {
    text = BundledCatalogSource(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets")))
               .sampleTemplateJson();
  }
  return std::make_shared<const ImportPlan>(
      redateToToday(mapLegacyDocument(readLegacyJson(text.value_or(QString()))), today));
}

ImportResult writeSample(AppDatabase& db, TransactionContext& tx, const ImportPlan& plan, QDate today) {
  ImportService service(db);
  ImportResult result = service.run(tx, plan);
  if (result.success) seedSampleExtras(db, tx, today);
  return result;
}

}  // namespace

QFuture<ImportResult> loadSampleData(AppDatabase& db, std::shared_ptr<CatalogSource> source, QDate today) {
  std::shared_ptr<const ImportPlan> plan = samplePlan(source, today);
  return db.transaction<ImportResult>(
      [&db, plan, today](TransactionContext& tx) { return writeSample(db, tx, *plan, today); });
}

QFuture<SampleLoadResult> ImportSampleLoader::loadSampleData(AppDatabase& db, std::shared_ptr<CatalogSource> catalog) {
  const QDate today = localDay(db.clock().now(), db.computerClock());
  std::shared_ptr<const ImportPlan> plan = samplePlan(catalog, today);
  return db.transaction<SampleLoadResult>([&db, plan, today](TransactionContext& tx) {
    const ImportResult result = writeSample(db, tx, *plan, today);
    return SampleLoadResult{result.success, result.message};
  });
}

}  // namespace pv
