#include "database/tables/portfolios_table.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/record_json.h"
#include "database/tables/account_groups_table.h"
#include "database/testing/test_database.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::TestDatabase;

class PortfolioTables : public ::testing::Test {
 protected:
  void SetUp() override {
    connection.execute(portfolios.createStatement());
    connection.execute(groups.createStatement());
  }

  qint64 count(const char* table) {
    Statement statement = connection.prepare(std::string("SELECT count(*) FROM ") + table);
    EXPECT_TRUE(statement.step());
    return statement.row().integer(0);
  }

  Portfolio readPortfolio(qint64 id) {
    Statement select = connection.prepare("SELECT * FROM portfolios WHERE id = ?");
    select.bind(1, id);
    EXPECT_TRUE(select.step());
    return portfolios.map(select.row());
  }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
  PortfoliosTable portfolios{database};
  AccountGroupsTable groups{database};
};

TEST_F(PortfolioTables, CreationStatementsAreTheDocumentForm) {
  EXPECT_EQ(portfolios.createStatement(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"portfolios\" (\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                           "\"uid\" TEXT NULL, \"name\" TEXT NOT NULL, \"comment\" TEXT NOT NULL DEFAULT '', "
                           "\"sort_order\" INTEGER NOT NULL DEFAULT 0, \"updated_at\" INTEGER NULL, "
                           "\"deleted_at\" INTEGER NULL);"));
  EXPECT_EQ(groups.createStatement(),
            QStringLiteral("CREATE TABLE IF NOT EXISTS \"account_groups\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
                           "AUTOINCREMENT, \"portfolio_id\" INTEGER NOT NULL DEFAULT 1 REFERENCES portfolios (id), "
                           "\"name\" TEXT NOT NULL, \"sort_order\" INTEGER NOT NULL DEFAULT 0, \"uid\" TEXT NULL, "
                           "\"updated_at\" INTEGER NULL, \"deleted_at\" INTEGER NULL);"));
}

TEST_F(PortfolioTables, DescribeTheirColumnsAndKey) {
  ASSERT_EQ(portfolios.columns().size(), 7U);
  EXPECT_EQ(portfolios.columns()[4].fieldName, "sortOrder");
  EXPECT_EQ(portfolios.aliasedName(), QStringLiteral("portfolios"));
  ASSERT_EQ(portfolios.primaryKey().size(), 1U);
  EXPECT_EQ(portfolios.primaryKey()[0]->sqlName, "id");
  EXPECT_TRUE(groups.columns()[2].requiredOnInsert);
  EXPECT_FALSE(groups.columns()[1].requiredOnInsert);

  const AccountGroupsTable excluded = groups.createAlias(QStringLiteral("excluded"));
  EXPECT_EQ(excluded.aliasedName(), QStringLiteral("excluded"));
  EXPECT_EQ(excluded.sqlName(), QStringLiteral("account_groups"));
  EXPECT_EQ(excluded.qualifiedColumn("sort_order"), QStringLiteral("\"excluded\".\"sort_order\""));
}

TEST_F(PortfolioTables, InsertOfANameAloneTakesTheDefaults) {
  const QDateTime built = database.defaults.now();
  const PortfoliosCompanion main = PortfoliosCompanion::insert(QStringLiteral("Main"));
  // Client defaults are computed when the insert runs, not when it was built.
  database.defaults.setNow(built.addSecs(90).addMSecs(750));
  EXPECT_EQ(database.defaults.issued(), 0);

  EXPECT_EQ(portfolios.insert(connection, main), 1);
  const Portfolio row = readPortfolio(1);
  EXPECT_EQ(row.id, 1);
  EXPECT_EQ(row.uid, QStringLiteral("00000000000000000000000000000001"));
  EXPECT_EQ(row.name, QStringLiteral("Main"));
  EXPECT_EQ(row.comment, QString(""));
  EXPECT_EQ(row.sortOrder, 0);
  ASSERT_TRUE(row.updatedAt.has_value());
  EXPECT_EQ(row.updatedAt->seconds(), built.addSecs(90).toSecsSinceEpoch());
  // Shown on the calendar's wall clock, a local moment (UTC here, yet not UTC).
  const QDateTime shown = row.updatedAt->toDateTime(database.computerClock());
  EXPECT_NE(shown.timeSpec(), Qt::UTC);
  EXPECT_EQ(shown.time(), built.addSecs(90).toUTC().time());
  EXPECT_FALSE(row.deletedAt.has_value());

  EXPECT_EQ(groups.insert(connection, AccountGroupsCompanion::insert(QStringLiteral("Bank accounts"))), 1);
  Statement select = connection.prepare("SELECT * FROM account_groups");
  ASSERT_TRUE(select.step());
  const AccountGroup group = groups.map(select.row());
  EXPECT_EQ(group.portfolioId, 1);
  EXPECT_EQ(group.sortOrder, 0);
  EXPECT_EQ(group.uid, QStringLiteral("00000000000000000000000000000002"));
}

TEST_F(PortfolioTables, InsertColumnsCarryTheClientDefaultsInColumnOrder) {
  const PortfoliosCompanion main = PortfoliosCompanion::insert(QStringLiteral("Main"), {.comment = QString()});
  EXPECT_EQ(portfolios.insertColumns(main),
            (ColumnMap{{"uid", QStringLiteral("00000000000000000000000000000001")},
                       {"name", QStringLiteral("Main")},
                       {"comment", QString()},
                       {"updated_at", qint64{1711880130}}}));
  EXPECT_EQ(portfolios.updateColumns(main), (ColumnMap{{"name", QStringLiteral("Main")}, {"comment", QString()}}));
  EXPECT_THROW((void)portfolios.insertColumns(PortfoliosCompanion{}), InvalidDataError);
}

TEST_F(PortfolioTables, GivenValuesWinOverDefaults) {
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1700000000);
  portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Side"),
                                                            {.uid = std::nullopt, .comment = QString(),
                                                             .sortOrder = 4, .updatedAt = stamp}));
  const Portfolio row = readPortfolio(1);
  EXPECT_FALSE(row.uid.has_value());
  EXPECT_EQ(row.comment, QString(""));  // a null QString is stored as '', never NULL
  EXPECT_EQ(row.sortOrder, 4);
  EXPECT_EQ(row.updatedAt, StoredMoment(stamp));
  EXPECT_EQ(database.defaults.issued(), 0);
}

TEST_F(PortfolioTables, CompanionTextListsEverySlot) {
  EXPECT_EQ(PortfoliosCompanion::insert(QStringLiteral("Main")).toString(),
            QStringLiteral("PortfoliosCompanion(id: Value.absent(), uid: Value.absent(), name: Value(Main), "
                           "comment: Value.absent(), sortOrder: Value.absent(), updatedAt: Value.absent(), "
                           "deletedAt: Value.absent())"));
  const AccountGroupsCompanion update{.sortOrder = 3,
                                      .updatedAt = QDateTime(QDate(2024, 3, 31), QTime(10, 15, 30, 250), Qt::UTC),
                                      .deletedAt = std::nullopt};
  EXPECT_EQ(update.toString(),
            QStringLiteral("AccountGroupsCompanion(id: Value.absent(), portfolioId: Value.absent(), "
                           "name: Value.absent(), sortOrder: Value(3), uid: Value.absent(), "
                           "updatedAt: Value(2024-03-31 10:15:30.000Z), deletedAt: Value(null))"));
  EXPECT_EQ(update.toColumns(), (ColumnMap{{"sort_order", qint64{3}}, {"updated_at", qint64{1711880130}},
                                           {"deleted_at", SqlNull{}}}));
}

TEST_F(PortfolioTables, AnInsertWithoutANameIsRefusedBeforeAnySql) {
  const std::optional<InvalidDataError> error = pv::testing::thrownBy<InvalidDataError>([&] {
    portfolios.insert(connection, PortfoliosCompanion{.comment = QStringLiteral("no name")});
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(QString::fromStdString(error->what()),
            QStringLiteral("Sorry, PortfoliosCompanion(id: Value.absent(), uid: Value.absent(), "
                           "name: Value.absent(), comment: Value(no name), sortOrder: Value.absent(), "
                           "updatedAt: Value.absent(), deletedAt: Value.absent()) cannot be used for that "
                           "because: \n\u2022 name: This value was required, but isn't present\n"));
  EXPECT_EQ(error->result().failures.size(), 1U);
  EXPECT_EQ(count("portfolios"), 0);
  EXPECT_EQ(database.defaults.issued(), 0);  // nothing was computed either
}

TEST_F(PortfolioTables, EveryFailureIsListedUnderItsFieldName) {
  const AccountGroupsCompanion nulls{.portfolioId = {}, .sortOrder = {}};
  const IntegrityResult missing = groups.validateIntegrity(nulls, true);
  EXPECT_EQ(missing.messageFor("name"), QStringLiteral("This value was required, but isn't present"));
  // The same companion validated for an update passes.
  EXPECT_TRUE(groups.validateIntegrity(nulls).passed());

  // A present null in a NOT NULL column fails on insert and update alike.
  ColumnMap values{{"portfolio_id", SqlNull{}}, {"name", SqlNull{}}};
  for (const bool inserting : {true, false}) {
    SCOPED_TRACE(inserting);
    const IntegrityResult result = groups.validateIntegrity(values, inserting);
    ASSERT_EQ(result.failures.size(), 2U);
    EXPECT_EQ(result.failures[0].field, "portfolioId");
    EXPECT_EQ(result.failures[1].field, "name");
    EXPECT_EQ(result.failures[0].message,
              QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus "
                             "can't be inserted."));
  }
}

TEST_F(PortfolioTables, UpdatesWriteOnlyThePresentSlots) {
  portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
  portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Side")));
  const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1800000000);
  EXPECT_EQ(portfolios.update(connection, {.sortOrder = 7, .deletedAt = stamp}, u"id = ?", {qint64{2}}), 1);
  const Portfolio side = readPortfolio(2);
  EXPECT_EQ(side.sortOrder, 7);
  EXPECT_EQ(side.deletedAt, StoredMoment(stamp));
  EXPECT_EQ(side.name, QStringLiteral("Side"));
  EXPECT_EQ(side.uid, QStringLiteral("00000000000000000000000000000002"));
  EXPECT_EQ(readPortfolio(1).sortOrder, 0);

  EXPECT_EQ(portfolios.update(connection, PortfoliosCompanion{}, u"id = ?", {qint64{2}}), 0);
  EXPECT_THROW(portfolios.update(connection, {.name = QStringLiteral("x")}, u" "), ArgumentError);
}

// The layer does not catch SQLite's errors: they reach the caller, whose
// transaction then decides what stands.
TEST_F(PortfolioTables, ConstraintErrorsPassThroughAndTheTransactionRollsBack) {
  connection.execute("BEGIN;");
  portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
  groups.insert(connection, AccountGroupsCompanion::insert(QStringLiteral("Cash")));
  const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
    groups.insert(connection, AccountGroupsCompanion::insert(QStringLiteral("Orphan"), {.portfolioId = 99}));
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->extendedCode(), SQLITE_CONSTRAINT_FOREIGNKEY);
  connection.execute("ROLLBACK;");
  EXPECT_FALSE(connection.inTransaction());
  EXPECT_EQ(count("portfolios"), 0);
  EXPECT_EQ(count("account_groups"), 0);
}

TEST_F(PortfolioTables, RowsMapUnderATablePrefix) {
  portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
  groups.insert(connection, AccountGroupsCompanion::insert(QStringLiteral("Cash"), {.sortOrder = 2}));
  Statement join = connection.prepare(
      "SELECT g.id AS \"account_groups.id\", g.portfolio_id AS \"account_groups.portfolio_id\", "
      "g.name AS \"account_groups.name\", g.sort_order AS \"account_groups.sort_order\", "
      "g.uid AS \"account_groups.uid\", g.updated_at AS \"account_groups.updated_at\", "
      "g.deleted_at AS \"account_groups.deleted_at\", p.* "
      "FROM account_groups g JOIN portfolios p ON p.id = g.portfolio_id");
  ASSERT_TRUE(join.step());
  const AccountGroup group = groups.map(join.row(), u"account_groups");
  const Portfolio portfolio = portfolios.map(join.row());
  EXPECT_EQ(group.name, QStringLiteral("Cash"));
  EXPECT_EQ(group.sortOrder, 2);
  EXPECT_EQ(portfolio.name, QStringLiteral("Main"));
  EXPECT_EQ(portfolio.id, group.portfolioId);
}

TEST_F(PortfolioTables, RecordFormsKeepColumnOrder) {
  portfolios.insert(connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
  const Portfolio row = readPortfolio(1);
  EXPECT_EQ(row.toString(),
            QStringLiteral("Portfolio(id: 1, uid: 00000000000000000000000000000001, name: Main, comment: , "
                           "sortOrder: 0, updatedAt: 2024-03-31 10:15:30.000Z, deletedAt: null)"));
  EXPECT_EQ(row.toJson(database.computerClock()).dump(),
            R"({"id":1,"uid":"00000000000000000000000000000001","name":"Main","comment":"","sortOrder":0,)"
            R"("updatedAt":1711880130000,"deletedAt":null})");

  Portfolio same = row;
  EXPECT_EQ(same, row);
  EXPECT_EQ(same.hash(), row.hash());
  same.updatedAt = StoredMoment(row.updatedAt->seconds() + 1);
  EXPECT_NE(same, row);
  same = row;
  same.deletedAt = StoredMoment(0);
  EXPECT_NE(same, row);
}

TEST_F(PortfolioTables, MappingANullIntoANonNullFieldFailsNamingIt) {
  Statement select = connection.prepare("SELECT 1 AS id, NULL AS name, '' AS comment, 0 AS sort_order");
  ASSERT_TRUE(select.step());
  const std::optional<RowMappingError> error = pv::testing::thrownBy<RowMappingError>([&] {
    (void)portfolios.map(select.row());
  });
  ASSERT_TRUE(error.has_value());
  EXPECT_STREQ(error->what(), "cannot read portfolios.name: NULL in a non-null field");
  // A column missing from the result reads as NULL too.
  Statement partial = connection.prepare("SELECT 1 AS id, 'Main' AS name, '' AS comment");
  ASSERT_TRUE(partial.step());
  EXPECT_THROW((void)portfolios.map(partial.row()), RowMappingError);
}

}  // namespace
}  // namespace pv
