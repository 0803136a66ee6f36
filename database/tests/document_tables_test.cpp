#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/app_database_tables.h"
#include "database/result_row.h"
#include "database/statement.h"
#include "database/tests/test_database.h"

namespace pv {
namespace {

using testing::TestDatabase;

struct ColumnShape {
  const char* name;
  const char* type;
  bool nullable;
  const char* sqlDefault;  // as SQLite reports it; nullptr for none
};

struct ForeignKey {
  const char* from;
  const char* table;
  const char* to;
};

struct TableShape {
  const char* table;
  std::vector<ColumnShape> columns;
  std::vector<ForeignKey> foreignKeys;
};

constexpr const char* kNone = nullptr;

// Transcribed from the table definitions of the document format, not from
// tables.def: a slip on either side fails here before it breaks sync.
const std::vector<TableShape>& expectedShapes() {
  static const std::vector<TableShape> shapes = {
      {"reconciliations",
       {{"id", "INTEGER", false, kNone},
        {"account_id", "INTEGER", false, kNone},
        {"date", "INTEGER", false, kNone},
        {"ending_balance", "TEXT", false, kNone},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"account_id", "accounts", "id"}}},
      {"scheduled_transactions",
       {{"id", "INTEGER", false, kNone},
        {"portfolio_id", "INTEGER", false, "1"},
        {"account_id", "INTEGER", false, kNone},
        {"type", "INTEGER", false, kNone},
        {"amount", "TEXT", false, kNone},
        {"payee_id", "INTEGER", true, kNone},
        {"category_id", "INTEGER", true, kNone},
        {"transfer_account_id", "INTEGER", true, kNone},
        {"transfer_amount", "TEXT", true, kNone},
        {"comment", "TEXT", false, "''"},
        {"number", "TEXT", false, "''"},
        {"frequency_code", "INTEGER", false, kNone},
        {"anchor_date", "INTEGER", false, kNone},
        {"next_date", "INTEGER", false, kNone},
        {"end_date", "INTEGER", true, kNone},
        {"remaining_payments", "INTEGER", true, kNone},
        {"automatic", "INTEGER", false, "0"},
        {"reminder_lead_days", "INTEGER", false, "0"},
        {"last_posted_date", "INTEGER", true, kNone},
        {"children", "TEXT", true, kNone},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone},
        {"amount_expression", "TEXT", true, kNone},
        {"transfer_amount_expression", "TEXT", true, kNone}},
       {{"portfolio_id", "portfolios", "id"},
        {"account_id", "accounts", "id"},
        {"payee_id", "payees", "id"},
        {"category_id", "categories", "id"},
        {"transfer_account_id", "accounts", "id"}}},
      {"investments",
       {{"id", "INTEGER", false, kNone},
        {"symbol", "TEXT", false, kNone},
        {"name", "TEXT", false, "''"},
        {"type", "INTEGER", false, "0"},
        {"currency_id", "INTEGER", true, kNone},
        {"comment", "TEXT", false, "''"},
        {"quote_provider", "TEXT", false, "''"},
        {"divide_by100", "INTEGER", false, "0"},
        {"auto_download", "INTEGER", false, "1"},
        {"exchange", "TEXT", false, "''"},
        {"link_site", "TEXT", false, "''"},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"currency_id", "currencies", "id"}}},
      {"investment_prices",
       {{"id", "INTEGER", false, kNone},
        {"investment_id", "INTEGER", false, kNone},
        {"date", "INTEGER", false, kNone},
        {"price", "TEXT", false, kNone},
        {"change", "TEXT", false, "'0'"},
        {"open", "TEXT", false, "'0'"},
        {"volume", "TEXT", false, "'0'"},
        {"pe", "TEXT", false, "'0'"},
        {"eps", "TEXT", false, "'0'"},
        {"div_yield", "TEXT", false, "'0'"},
        {"week52_low", "TEXT", false, "'0'"},
        {"week52_high", "TEXT", false, "'0'"},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"investment_id", "investments", "id"}}},
      {"investment_transactions",
       {{"id", "INTEGER", false, kNone},
        {"investment_id", "INTEGER", false, kNone},
        {"account_id", "INTEGER", false, kNone},
        {"date", "INTEGER", false, kNone},
        {"type", "INTEGER", false, kNone},
        {"count", "TEXT", false, "'0'"},
        {"price", "TEXT", false, "'0'"},
        {"commission", "TEXT", false, "'0'"},
        {"dividend", "TEXT", false, "'0'"},
        {"comment", "TEXT", false, "''"},
        {"linked_transaction_id", "INTEGER", true, kNone},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"investment_id", "investments", "id"},
        {"account_id", "accounts", "id"},
        {"linked_transaction_id", "transactions", "id"}}},
      {"balance_checkpoints",
       {{"id", "INTEGER", false, kNone},
        {"uid", "TEXT", false, kNone},
        {"account_id", "INTEGER", false, kNone},
        {"as_of_date", "INTEGER", false, kNone},
        {"opening_balance", "TEXT", false, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"account_id", "accounts", "id"}}},
      {"budget_limit_history",
       {{"id", "INTEGER", false, kNone},
        {"category_id", "INTEGER", false, kNone},
        {"month", "INTEGER", false, kNone},
        {"limit", "TEXT", false, kNone},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"category_id", "categories", "id"}}},
      {"goals",
       {{"id", "INTEGER", false, kNone},
        {"portfolio_id", "INTEGER", false, "1"},
        {"name", "TEXT", false, kNone},
        {"type", "INTEGER", false, kNone},
        {"linked_account_id", "INTEGER", false, kNone},
        {"target_amount", "TEXT", false, kNone},
        {"target_date", "INTEGER", true, kNone},
        {"uid", "TEXT", true, kNone},
        {"updated_at", "INTEGER", true, kNone},
        {"deleted_at", "INTEGER", true, kNone}},
       {{"portfolio_id", "portfolios", "id"}, {"linked_account_id", "accounts", "id"}}},
  };
  return shapes;
}

QString q(const char* text) { return QString::fromUtf8(text); }

class DocumentTables : public ::testing::Test {
 protected:
  void createAll() {
    const AppDatabaseTables tables(database);
    for (const TableBase* table : tables.allSchemaEntities()) {
      connection.execute(table->createStatement());
    }
  }

  testing::ScopedLocalZone utc{"UTC"};
  TestDatabase database;
  Connection connection = testing::memoryConnection();
};

TEST_F(DocumentTables, ColumnsAndForeignKeysAreTheDocumentForm) {
  createAll();
  for (const TableShape& shape : expectedShapes()) {
    SCOPED_TRACE(shape.table);
    Statement info = connection.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(q(shape.table)));
    std::size_t index = 0;
    while (info.step()) {
      const ResultRow row = info.row();
      ASSERT_LT(index, shape.columns.size()) << "extra column " << row.text(1).toStdString();
      const ColumnShape& want = shape.columns[index];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(row.text(1), q(want.name));
      EXPECT_EQ(row.text(2), q(want.type));
      EXPECT_EQ(row.integer(3) == 0, want.nullable);
      if (want.sqlDefault == kNone) {
        EXPECT_TRUE(row.isNull(4)) << row.text(4).toStdString();
      } else {
        EXPECT_EQ(row.text(4), q(want.sqlDefault));
      }
      EXPECT_EQ(row.integer(5), index == 0 ? 1 : 0);  // id alone is the key
      ++index;
    }
    EXPECT_EQ(index, shape.columns.size());

    Statement keys = connection.prepare(QStringLiteral("PRAGMA foreign_key_list(\"%1\")").arg(q(shape.table)));
    std::vector<std::string> actual;
    while (keys.step()) {
      const ResultRow row = keys.row();
      actual.push_back((row.text(3) + " -> " + row.text(2) + "(" + row.text(4) + ")").toStdString());
    }
    std::vector<std::string> expected;
    for (const ForeignKey& key : shape.foreignKeys) {
      expected.push_back(std::string(key.from) + " -> " + key.table + "(" + key.to + ")");
    }
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(actual, expected);
  }
}

}  // namespace
}  // namespace pv
