#include "investments/investment_service.h"

#include "core/error.h"
#include "core/investment_calc.h"
#include "database/access/money/currencies_and_rates.h"
#include "database/access/money/investments.h"
#include "database/access/money/manual_rate_keys.h"
#include "database/access/transactions/transactions.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/cash_leg_comment.h"
#include "database/tables/currencies_table.h"
#include "database/tables/exchange_rates_table.h"
#include "database/tables/investment_transactions_table.h"
#include "investments/money_styles.h"

namespace pv {
namespace {

// The currency column of the row with that id: absent for no row, none
// for a row without a currency.
std::optional<std::optional<qint64>> currencyColumnOf(TransactionContext& tx, const char* sql, qint64 id) {
  Statement select = tx.connection().prepare(sql);
  select.bind(1, id);
  if (!select.step()) return std::nullopt;
  const ResultRow row = select.row();
  return row.isNull(0) ? std::optional<qint64>() : std::optional<qint64>(row.integer(0));
}

std::vector<ExchangeRate> liveRates(AppDatabase& db, TransactionContext& tx) {
  std::vector<ExchangeRate> rows;
  Statement select =
      tx.connection().prepare(R"(SELECT * FROM "exchange_rates" WHERE "deleted_at" IS NULL ORDER BY "id")");
  while (select.step()) rows.push_back(db.exchangeRates().map(select.row()));
  return rows;
}

}  // namespace

std::optional<QString> InvestmentService::defaultComment(InvestmentTransactionType type, const Decimal& count,
                                                         const QString& label) {
  return cashLegComment(type, count, label);
}

std::optional<TradeCurrencyContext> InvestmentService::currencyContext(TransactionContext& tx, qint64 investmentId,
                                                                       qint64 accountId) {
  const auto account = currencyColumnOf(tx, R"(SELECT "currency_id" FROM "accounts" WHERE "id" = ?)", accountId);
  const auto security =
      currencyColumnOf(tx, R"(SELECT "currency_id" FROM "investments" WHERE "id" = ?)", investmentId);
  if (!account || !security) return std::nullopt;
  std::vector<Currency> currencies;
  Statement select = tx.connection().prepare(R"(SELECT * FROM "currencies" ORDER BY "id")");
  while (select.step()) currencies.push_back(db_.currencies().map(select.row()));
  TradeCurrencyContext context;
  context.same = sameCurrencyIdsOf(currencies);
  const std::optional<qint64> usd = usdCurrencyId(db_, tx);
  const std::optional<Currency> base = baseCurrencyRow(db_, tx);
  const std::optional<qint64> baseId = base ? std::optional<qint64>(base->id) : std::nullopt;
  context.accountCurrencyId = effectiveAccountCurrencyId(*account, baseId, usd, context.same);
  context.securityCurrencyId = effectiveSecurityCurrencyId(*account, baseId, usd, context.same, *security);
  context.cross = isCrossCurrency(*account, baseId, usd, context.same, *security);
  if (baseId) context.baseCurrencyId = sameCurrencyId(context.same, *baseId);
  return context;
}

TradeCashPlan InvestmentService::planCash(TransactionContext& tx, qint64 accountId, const Decimal& commission,
                                          const Decimal& count, const Decimal& dividend, qint64 investmentId,
                                          const Decimal& price, InvestmentTransactionType type) {
  TradeCashPlan plan;
  plan.cashEffect = investmentCashEffect(commission, count, dividend, price, type);
  const std::optional<TradeCurrencyContext> context = currencyContext(tx, investmentId, accountId);
  if (!context || !context->cross) return plan;
  plan.cross = true;
  if (plan.cashEffect.isZero()) return plan;
  const int places = accountMoneyStyleOf(db_, tx, accountId).decimalPlaces;
  const std::vector<ExchangeRate> rows = liveRates(db_, tx);
  const std::vector<FxRate> rates = latestFxRates(rows, loadManualRateKeysOrNone(db_, tx), context->same);
  plan.cashDecimalPlaces = places;
  plan.convertedCash = convertCashAtLatestRate(plan.cashEffect.abs(), context->baseCurrencyId, places,
                                               *context->securityCurrencyId, rates, *context->accountCurrencyId);
  return plan;
}

QFuture<TradeCashPlan> InvestmentService::planCash(qint64 accountId, Decimal commission, Decimal count,
                                                   Decimal dividend, qint64 investmentId, Decimal price,
                                                   InvestmentTransactionType type) {
  return db_.transaction<TradeCashPlan>([this, accountId, commission, count, dividend, investmentId, price,
                                         type](TransactionContext& tx) {
    return planCash(tx, accountId, commission, count, dividend, investmentId, price, type);
  });
}

qint64 InvestmentService::addInvestmentTransaction(TransactionContext& tx, qint64 accountId, QDate date,
                                                   qint64 investmentId, const QString& label,
                                                   InvestmentTransactionType type, const TradeFigures& figures) {
  const Decimal effect =
      investmentCashEffect(figures.commission, figures.count, figures.dividend, figures.price, type);
  std::optional<qint64> cashEntry;
  if (!effect.isZero()) {
    Decimal amount = effect.abs();  // same currency: as computed, even past the currency's places
    const std::optional<TradeCurrencyContext> context = currencyContext(tx, investmentId, accountId);
    if (context && context->cross && !(!figures.cashAmount && figures.allowUnconverted)) {
      if (!figures.cashAmount || figures.cashAmount->signum() <= 0) {
        throw ArgumentError("cashAmount",
                            "A trade in a security priced in another currency than its account needs the cash "
                            "amount in the account's currency, above zero.");
      }
      amount = figures.cashAmount->rounded(std::max(accountMoneyStyleOf(db_, tx, accountId).decimalPlaces, 0));
      if (amount.signum() <= 0) {
        throw ArgumentError("cashAmount", "The cash amount rounds to zero in the account's currency.");
      }
    }
    NewTransaction entry;
    entry.accountId = accountId;
    entry.date = date;
    entry.type = effect.signum() > 0 ? TransactionType::deposit : TransactionType::withdrawal;
    entry.amount = amount;
    entry.comment = defaultComment(type, figures.count, label).value_or(QString());
    entry.state = TransactionState::uncleared;
    cashEntry = addTransaction(db_, tx, entry);
  }
  InvestmentTransactionsCompanion row = InvestmentTransactionsCompanion::insert(investmentId, accountId, date,
                                                                                code(type));
  row.count = figures.count;
  row.price = figures.price;
  row.commission = figures.commission;
  row.dividend = figures.dividend;
  row.comment = QString();
  row.linkedTransactionId = cashEntry;
  return addInvestmentTransactionRaw(db_, tx, row);
}

QFuture<qint64> InvestmentService::addInvestmentTransaction(qint64 accountId, QDate date, qint64 investmentId,
                                                            QString label, InvestmentTransactionType type,
                                                            TradeFigures figures) {
  return db_.transaction<qint64>([this, accountId, date, investmentId, label = std::move(label), type,
                                  figures = std::move(figures)](TransactionContext& tx) {
    return addInvestmentTransaction(tx, accountId, date, investmentId, label, type, figures);
  });
}

}  // namespace pv
