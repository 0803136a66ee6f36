#include "database/access/money/investments.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "database/access/rows_watch.h"
#include "database/access/stamped_rows.h"
#include "database/access/transactions/transactions.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/stamps/natural_key_inserts.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/portfolios_table.h"

namespace pv {

InvestmentTransactionNotFound::InvestmentTransactionNotFound(qint64 tradeId)
    : StateError("investment_transactions has no row " + std::to_string(tradeId)) {}

qint64 addPortfolio(AppDatabase& db, TransactionContext& tx, const QString& name) {
  return insertStamped(db, tx, db.portfolios(), PortfoliosCompanion::insert(name, {.comment = QString()}));
}

QFuture<qint64> addPortfolio(AppDatabase& db, QString name) {
  return db.transaction<qint64>(
      [&db, name = std::move(name)](TransactionContext& tx) { return addPortfolio(db, tx, name); });
}

qint64 ensureMainPortfolio(AppDatabase& db, TransactionContext& tx) {
  return tx.transaction([&](TransactionContext& inner) {
    Statement lowest = inner.connection().prepare(R"(SELECT "id" FROM "portfolios" ORDER BY "id" LIMIT 1)");
    if (lowest.step()) return lowest.row().integer(0);
    return insertStamped(db, inner, db.portfolios(), PortfoliosCompanion::insert(QStringLiteral("Main")));
  });
}

QFuture<qint64> ensureMainPortfolio(AppDatabase& db) {
  return db.transaction<qint64>([&db](TransactionContext& tx) { return ensureMainPortfolio(db, tx); });
}

Watch<std::vector<Portfolio>> watchPortfolios(AppDatabase& db) {
  return rowsWatch<Portfolio>(
      db, {QStringLiteral("portfolios")},
      QStringLiteral(R"(SELECT * FROM "portfolios" WHERE "deleted_at" IS NULL ORDER BY "sort_order", "name")"), {},
      [](AppDatabase& d) -> const PortfoliosTable& { return d.portfolios(); });
}

qint64 addInvestment(AppDatabase& db, TransactionContext& tx, const InvestmentsCompanion& row) {
  return insertStamped(db, tx, db.investments(), row);
}

QFuture<qint64> addInvestment(AppDatabase& db, InvestmentsCompanion row) {
  return db.transaction<qint64>(
      [&db, row = std::move(row)](TransactionContext& tx) { return addInvestment(db, tx, row); });
}

void updateInvestment(AppDatabase& db, TransactionContext& tx, qint64 investmentId,
                      const InvestmentsCompanion& changes) {
  updateRowWithStamp(db, tx, db.investments(), investmentId, changes);
}

QFuture<void> updateInvestment(AppDatabase& db, qint64 investmentId, InvestmentsCompanion changes) {
  return db.transaction<void>([&db, investmentId, changes = std::move(changes)](TransactionContext& tx) {
    updateInvestment(db, tx, investmentId, changes);
  });
}

void deleteInvestment(AppDatabase& db, TransactionContext& tx, qint64 investmentId) {
  softDeleteRowStamped(db, tx, db.investments(), investmentId);
}

QFuture<void> deleteInvestment(AppDatabase& db, qint64 investmentId) {
  return db.transaction<void>(
      [&db, investmentId](TransactionContext& tx) { deleteInvestment(db, tx, investmentId); });
}

void restoreInvestment(AppDatabase& db, TransactionContext& tx, qint64 investmentId) {
  restoreRowStamped(db, tx, db.investments(), investmentId);
}

QFuture<void> restoreInvestment(AppDatabase& db, qint64 investmentId) {
  return db.transaction<void>(
      [&db, investmentId](TransactionContext& tx) { restoreInvestment(db, tx, investmentId); });
}

Watch<std::vector<Investment>> watchInvestments(AppDatabase& db) {
  return rowsWatch<Investment>(
      db, {QStringLiteral("investments")},
      QStringLiteral(R"(SELECT * FROM "investments" WHERE "deleted_at" IS NULL ORDER BY "symbol")"), {},
      [](AppDatabase& d) -> const InvestmentsTable& { return d.investments(); });
}

void upsertInvestmentPrice(AppDatabase& db, TransactionContext& tx, const InvestmentPricesCompanion& price) {
  if (!price.investmentId.present()) throw ArgumentError("investmentId", "is required");
  if (!price.date.present()) throw ArgumentError("date", "is required");
  tx.transaction([&](TransactionContext& inner) {
    const qint64 investmentId = price.investmentId.value();
    const QDate day = price.date.value();
    // NULL sorts first: a live row, else the one deleted earliest.
    Statement select = inner.connection().prepare(
        R"(SELECT "id" FROM "investment_prices" WHERE "investment_id" = ? AND "date" = ? )"
        R"(ORDER BY "deleted_at", "id" LIMIT 1)");
    select.bind(1, investmentId).bind(2, CalendarDayConverter::bound(day));
    const std::optional<qint64> existing = select.step() ? std::optional<qint64>(select.row().integer(0)) : std::nullopt;
    writeKeyedRow(db, inner, db.investmentPrices(), existing, price,
                  [&] { return priceUidForInsert(db, inner, investmentId, day); });
  });
}

QFuture<void> upsertInvestmentPrice(AppDatabase& db, InvestmentPricesCompanion price) {
  return db.transaction<void>(
      [&db, price = std::move(price)](TransactionContext& tx) { upsertInvestmentPrice(db, tx, price); });
}

Watch<std::vector<InvestmentPrice>> watchAllInvestmentPrices(AppDatabase& db) {
  // Live rows, newest day first; a day's rows in id order.
  return wholeTableWatch<InvestmentPrice>(
      db, QStringLiteral("investment_prices"),
      [](AppDatabase& d) -> const InvestmentPricesTable& { return d.investmentPrices(); },
      [](std::vector<InvestmentPrice>& rows) {
        // The order is found over indices: each wide record then moves once.
        std::vector<std::uint32_t> order;
        order.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (!rows[i].deletedAt.has_value()) order.push_back(static_cast<std::uint32_t>(i));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&rows](std::uint32_t a, std::uint32_t b) { return rows[a].date > rows[b].date; });
        std::vector<InvestmentPrice> sorted;
        sorted.reserve(order.size());
        for (const std::uint32_t i : order) sorted.push_back(std::move(rows[i]));
        rows = std::move(sorted);
      });
}

qint64 addInvestmentTransactionRaw(AppDatabase& db, TransactionContext& tx,
                                   const InvestmentTransactionsCompanion& row) {
  return insertStamped(db, tx, db.investmentTransactions(), row);
}

QFuture<qint64> addInvestmentTransactionRaw(AppDatabase& db, InvestmentTransactionsCompanion row) {
  return db.transaction<qint64>(
      [&db, row = std::move(row)](TransactionContext& tx) { return addInvestmentTransactionRaw(db, tx, row); });
}

void deleteInvestmentTransaction(AppDatabase& db, TransactionContext& tx, qint64 tradeId) {
  tx.transaction([&](TransactionContext& inner) {
    Statement select =
        inner.connection().prepare(R"(SELECT "linked_transaction_id" FROM "investment_transactions" WHERE "id" = ?)");
    select.bind(1, tradeId);
    if (!select.step()) throw InvestmentTransactionNotFound(tradeId);
    const std::optional<qint64> linked =
        select.row().isNull(0) ? std::nullopt : std::optional<qint64>(select.row().integer(0));
    softDeleteRowStamped(db, inner, db.investmentTransactions(), tradeId);
    if (linked.has_value()) softDeleteTransaction(db, inner, *linked);
  });
}

QFuture<void> deleteInvestmentTransaction(AppDatabase& db, qint64 tradeId) {
  return db.transaction<void>(
      [&db, tradeId](TransactionContext& tx) { deleteInvestmentTransaction(db, tx, tradeId); });
}

Watch<std::vector<InvestmentTransaction>> watchAllInvestmentTransactions(AppDatabase& db) {
  return rowsWatch<InvestmentTransaction>(
      db, {QStringLiteral("investment_transactions")},
      QStringLiteral(R"(SELECT * FROM "investment_transactions" WHERE "deleted_at" IS NULL ORDER BY "date")"), {},
      [](AppDatabase& d) -> const InvestmentTransactionsTable& { return d.investmentTransactions(); });
}

namespace {

std::map<qint64, Decimal> cashAmountsOn(Connection& connection) {
  Statement select = connection.prepare(
      R"(SELECT i."id", t."amount" FROM "investment_transactions" i JOIN "transactions" t )"
      R"(ON t."id" = i."linked_transaction_id" WHERE i."deleted_at" IS NULL AND t."deleted_at" IS NULL)");
  std::map<qint64, Decimal> amounts;
  while (select.step()) {
    amounts.emplace(select.row().integer(0), DecimalConverter::fromSql(select.row().utf8(1)).abs());
  }
  return amounts;
}

}  // namespace

std::map<qint64, Decimal> investmentCashAmounts(AppDatabase& /*db*/, TransactionContext& tx) {
  return cashAmountsOn(tx.connection());
}

Watch<std::map<qint64, Decimal>> watchInvestmentCashAmounts(AppDatabase& db) {
  return db.watches().watch<std::map<qint64, Decimal>>(
      {QStringLiteral("investment_transactions"), QStringLiteral("transactions")}, &cashAmountsOn);
}

QFuture<std::map<qint64, Decimal>> investmentCashAmounts(AppDatabase& db) {
  return db.transaction<std::map<qint64, Decimal>>(
      [&db](TransactionContext& tx) { return investmentCashAmounts(db, tx); });
}

}  // namespace pv
