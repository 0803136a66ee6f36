#include <gtest/gtest.h>

#include <functional>

#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/budget_limit_history_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/goals_table.h"
#include "database/tables/investment_prices_table.h"
#include "database/tables/investment_transactions_table.h"
#include "database/tables/investments_table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/reconciliations_table.h"
#include "database/tables/scheduled_transactions_table.h"
#include "database/tables/transactions_table.h"
#include "core/tests/test_values.h"
#include "database/testing/test_database.h"
#include "database/tests/database_test_values.h"

namespace pv {
namespace {

using testing::dec;
using testing::kDay;
using testing::kDayStored;
using testing::kStamp;
using testing::TestDatabase;

class PlanAndInvestmentTables : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const TableBase* table : std::initializer_list<const TableBase*>{
             &portfolios, &accounts, &categories, &transactions, &reconciliations, &schedules, &investments, &prices,
             &trades, &checkpoints, &budgets, &goals}) {
      // The parents these tables name but the fixture does not use.
      if (table == &accounts) {
        connection.execute("CREATE TABLE currencies (id INTEGER PRIMARY KEY);");
        connection.execute("CREATE TABLE banks (id INTEGER PRIMARY KEY);");
        connection.execute("CREATE TABLE account_groups (id INTEGER PRIMARY KEY);");
      }
      if (table == &transactions) connection.execute("CREATE TABLE payees (id INTEGER PRIMARY KEY);");
      connection.execute(table->createStatement());
    }
    portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
    accounts.insert(connection, AccountsCompanion::insert(QStringLiteral("Checking")));
    categories.insert(connection, CategoriesCompanion::insert(QStringLiteral("Food")));
    transactions.insert(connection, TransactionsCompanion::insert(1, kDay, 2, dec("130")));
    investments.insert(connection, InvestmentsCompanion::insert(QStringLiteral("AAPL")));
  }

  // One stored column of one row.
  SqlValue stored(const char* table, const char* column, qint64 id) {
    Statement select =
        connection.prepare(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = ?").arg(QString::fromUtf8(column), QString::fromUtf8(table)));
    select.bind(1, id);
    EXPECT_TRUE(select.step());
    return select.row().value(0);
  }

  template <class T>
  auto read(const T& table, qint64 id) {
    Statement select = connection.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table.sqlName()));
    select.bind(1, id);
    EXPECT_TRUE(select.step());
    return table.map(select.row());
  }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  PortfoliosTable portfolios{database};
  AccountsTable accounts{database};
  CategoriesTable categories{database};
  TransactionsTable transactions{database};
  ReconciliationsTable reconciliations{database};
  ScheduledTransactionsTable schedules{database};
  InvestmentsTable investments{database};
  InvestmentPricesTable prices{database};
  InvestmentTransactionsTable trades{database};
  BalanceCheckpointsTable checkpoints{database};
  BudgetLimitHistoryTable budgets{database};
  GoalsTable goals{database};
};

// `limit` is an SQL keyword: the insert, the update and the row mapping all
// have to name it quoted.
TEST_F(PlanAndInvestmentTables, BudgetMonthLimitIsWrittenUpdatedAndRead) {
  const qint64 id = budgets.insert(connection, BudgetLimitHistoryCompanion::insert(1, QDate(2024, 3, 1), dec("-300")));
  EXPECT_EQ(read(budgets, id).limit, dec("-300"));
  BudgetLimitHistoryCompanion change;
  change.limit = dec("-250.5");
  EXPECT_EQ(budgets.update(connection, change, u"id = ?", {SqlValue{id}}), 1);
  const BudgetLimitHistoryData row = read(budgets, id);
  EXPECT_EQ(row.limit, dec("-250.5"));
  EXPECT_EQ(row.month, QDate(2024, 3, 1));
  EXPECT_EQ(row.uid, QStringLiteral("%1").arg(database.defaults.issued(), 32, 10, QLatin1Char('0')));
  EXPECT_TRUE(row.toString().startsWith(QStringLiteral("BudgetLimitHistoryData(")));
  EXPECT_TRUE(change.toString().startsWith(QStringLiteral("BudgetLimitHistoryCompanion(")));
}

TEST_F(PlanAndInvestmentTables, InsertOfTheRequiredColumnsStoresTheDefaults) {
  const qint64 schedule = schedules.insert(
      connection, ScheduledTransactionsCompanion::insert(1, 2, dec("50"), 4, kDay, kDay));
  const ScheduledTransaction s = read(schedules, schedule);
  EXPECT_EQ(s.portfolioId, 1);
  EXPECT_FALSE(s.automatic);
  EXPECT_EQ(s.reminderLeadDays, 0);
  EXPECT_EQ(s.comment, QString());
  EXPECT_EQ(s.number, QString());
  EXPECT_EQ(s.children, std::nullopt);
  EXPECT_EQ(s.endDate, std::nullopt);
  EXPECT_EQ(stored("scheduled_transactions", "next_date", schedule), SqlValue{kDayStored});

  const Investment i = read(investments, 1);
  EXPECT_EQ(i.type, 0);
  EXPECT_EQ(i.currencyId, std::nullopt);
  EXPECT_FALSE(i.divideBy100);
  EXPECT_TRUE(i.autoDownload);
  EXPECT_EQ(i.name + i.comment + i.quoteProvider + i.exchange + i.linkSite, QString());
  EXPECT_EQ(i.updatedAt, StoredMoment(kStamp));

  const qint64 price = prices.insert(connection, InvestmentPricesCompanion::insert(1, kDay, dec("12.5")));
  for (const char* column : {"change", "open", "volume", "pe", "eps", "div_yield", "week52_low", "week52_high"}) {
    SCOPED_TRACE(column);
    EXPECT_EQ(stored("investment_prices", column, price), SqlValue{QStringLiteral("0")});
  }

  const qint64 trade = trades.insert(connection, InvestmentTransactionsCompanion::insert(1, 1, kDay, 1));
  const InvestmentTransaction t = read(trades, trade);
  EXPECT_TRUE(t.count.isZero() && t.price.isZero() && t.commission.isZero() && t.dividend.isZero());
  EXPECT_EQ(t.comment, QString());
  EXPECT_EQ(t.linkedTransactionId, std::nullopt);
  EXPECT_TRUE(t.uid.has_value());

  const qint64 goal = goals.insert(connection, GoalsCompanion::insert(QStringLiteral("Car"), 1, 1, dec("1000")));
  EXPECT_EQ(read(goals, goal).portfolioId, 1);
  EXPECT_EQ(read(goals, goal).targetDate, std::nullopt);

  const qint64 reconciliation =
      reconciliations.insert(connection, ReconciliationsCompanion::insert(1, kDay, dec("3120.45")));
  EXPECT_EQ(stored("reconciliations", "ending_balance", reconciliation), SqlValue{QStringLiteral("3120.45")});
  EXPECT_EQ(read(reconciliations, reconciliation).deletedAt, std::nullopt);
}

TEST_F(PlanAndInvestmentTables, MissingRequiredColumnsAreNamedByField) {
  const struct {
    const char* field;
    std::function<void()> write;
  } cases[] = {
      {"accountId", [&] { reconciliations.insert(connection, {.date = kDay, .endingBalance = dec("1")}); }},
      {"frequencyCode",
       [&] { schedules.insert(connection, {.accountId = 1, .type = 2, .amount = dec("1"), .anchorDate = kDay, .nextDate = kDay}); }},
      {"symbol", [&] { investments.insert(connection, InvestmentsCompanion{}); }},
      {"investmentId", [&] { prices.insert(connection, {.date = kDay, .price = dec("1")}); }},
      {"type", [&] { trades.insert(connection, {.investmentId = 1, .accountId = 1, .date = kDay}); }},
      {"categoryId", [&] { budgets.insert(connection, {.month = kDay, .limit = dec("1")}); }},
      {"linkedAccountId", [&] { goals.insert(connection, {.name = QStringLiteral("x"), .type = 1, .targetAmount = dec("1")}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      c.write();
      ADD_FAILURE() << "written";
    } catch (const InvalidDataError& error) {
      EXPECT_EQ(error.result().messageFor(c.field), QString::fromUtf16(kRequiredMessage));
    }
  }
}

// Raw SQL, as synchronisation writes: the checks, references and NOT NULLs of
// the definitions refuse what the typed writes never produce.
TEST_F(PlanAndInvestmentTables, DefinitionsRefuseWhatTheyMust) {
  const char* refused[] = {
      "INSERT INTO scheduled_transactions (account_id, type, amount, frequency_code, anchor_date, next_date, automatic) "
      "VALUES (1, 2, '1', 4, 0, 0, 2)",
      "INSERT INTO investments (symbol, divide_by100) VALUES ('X', 2)",
      "INSERT INTO investments (symbol, auto_download) VALUES ('X', -1)",
      "INSERT INTO investments (symbol, currency_id) VALUES ('X', 9)",
      "INSERT INTO investment_transactions (investment_id, account_id, date, type, linked_transaction_id) "
      "VALUES (1, 1, 0, 1, 9)",
      "INSERT INTO investment_prices (investment_id, date, price) VALUES (9, 0, '1')",
      "INSERT INTO balance_checkpoints (account_id, as_of_date, opening_balance) VALUES (1, 0, '1')",
      "INSERT INTO balance_checkpoints (uid, account_id, as_of_date, opening_balance) VALUES ('u', 9, 0, '1')",
      "INSERT INTO goals (name, type, linked_account_id, target_amount, portfolio_id) VALUES ('x', 1, 1, '1', 9)",
      "INSERT INTO budget_limit_history (category_id, month) VALUES (1, 0)",
      "INSERT INTO reconciliations (account_id, ending_balance) VALUES (1, '1')",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(connection.execute(sql), DatabaseError);
  }
}

TEST_F(PlanAndInvestmentTables, CheckpointRowsMapWithoutACompanion) {
  connection.execute(QStringLiteral(
      "INSERT INTO balance_checkpoints (uid, account_id, as_of_date, opening_balance, updated_at) "
      "VALUES ('cp', 1, %1, '2500.10', %2)").arg(kDayStored).arg(kStamp));
  const BalanceCheckpoint row = read(checkpoints, 1);
  EXPECT_EQ(row.uid, QStringLiteral("cp"));
  EXPECT_EQ(row.accountId, 1);
  EXPECT_EQ(row.asOfDate, kDay);
  EXPECT_EQ(row.openingBalance, dec("2500.1"));
  EXPECT_EQ(row.deletedAt, std::nullopt);
  EXPECT_TRUE(row.toString().startsWith(QStringLiteral("BalanceCheckpoint(")));
  EXPECT_TRUE(BalanceCheckpointsTable::description().companionName.empty());

  connection.execute("UPDATE balance_checkpoints SET opening_balance = 'abc'");
  EXPECT_THROW((void)read(checkpoints, 1), RowMappingError);
}

}  // namespace
}  // namespace pv
