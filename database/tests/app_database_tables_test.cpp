#include "database/schema/app_database_tables.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

#include "core/error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/accounts_table.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/testing/test_database.h"

namespace pv {
namespace {

class AppDatabaseTablesTest : public ::testing::Test {
 protected:
  testing::TestDatabase database;
  Connection connection = testing::memoryConnection();
  AppDatabaseTables tables{database};
};

TEST_F(AppDatabaseTablesTest, EachTableIsBuiltOnceAndKept) {
  const AccountsTable& first = tables.accounts();
  EXPECT_EQ(&first, &tables.accounts());
  const std::vector<const TableBase*> all = tables.allSchemaEntities();
  EXPECT_EQ(all, tables.allSchemaEntities());
  EXPECT_EQ(all, tables.allTables());
  const auto found = std::find_if(all.begin(), all.end(),
                                  [](const TableBase* table) { return table->sqlName() == QStringLiteral("accounts"); });
  ASSERT_NE(found, all.end());
  EXPECT_EQ(*found, &first);
}

// The lookup by SQL name finds every listed table object and nothing else.
TEST_F(AppDatabaseTablesTest, FindsEachTableByItsSqlName) {
  for (const TableBase* table : tables.allSchemaEntities()) {
    EXPECT_EQ(tables.findTable(table->sqlName()), table) << table->sqlName().toStdString();
    EXPECT_EQ(&tables.tableNamed(table->sqlName()), table);
  }
  EXPECT_EQ(tables.allSchemaEntities().size(), AppDatabaseTables::kTableCount);
  for (const QString& name : {QString(), QStringLiteral("Accounts"), QStringLiteral("account"),
                              QStringLiteral("sqlite_master")}) {
    EXPECT_EQ(tables.findTable(name), nullptr) << name.toStdString();
    EXPECT_THROW((void)tables.tableNamed(name), ArgumentError) << name.toStdString();
  }
}

// The declaration order of a document.
TEST_F(AppDatabaseTablesTest, ListsTheTablesInDeclarationOrder) {
  QStringList names;
  for (const TableBase* table : tables.allSchemaEntities()) names.push_back(table->sqlName());
  EXPECT_EQ(names.join(QLatin1Char(' ')),
            QStringLiteral("portfolios currencies exchange_rates banks account_groups accounts categories payees "
                           "transactions transaction_splits transaction_attachments tags transaction_tags "
                           "reconciliations scheduled_transactions investments investment_prices "
                           "investment_transactions settings category_learning_rules split_records vehicles "
                           "mileage_rates "
                           "trips classification_rules segments pending_changes balance_checkpoints "
                           "budget_limit_history goals bank_feed_links document_protections sync_pending_apply "
                           "sync_pending_relink"));
  EXPECT_EQ(tables.allSchemaEntities()[27], &tables.balanceCheckpoints());
}

// A new document: every CREATE TABLE in list order succeeds with foreign
// keys on, and each reference names a table created before it.
TEST_F(AppDatabaseTablesTest, CreatesANewDocumentInListOrder) {
  QStringList created;
  for (const TableBase* table : tables.allSchemaEntities()) {
    SCOPED_TRACE(table->sqlName().toStdString());
    for (const Column& column : table->columns()) {
      if (!column.referencedTable.empty()) {
        EXPECT_TRUE(created.contains(QString::fromUtf8(column.referencedTable))) << column.sqlName;
      }
    }
    ASSERT_NO_THROW(connection.execute(table->createStatement()));
    created.push_back(table->sqlName());
  }
  Statement count = connection.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                                      "AND name NOT LIKE 'sqlite_%'"));
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.row().integer(0), created.size());
}

}  // namespace
}  // namespace pv
