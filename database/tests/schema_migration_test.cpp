#include "database/migration/schema_migration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <QRegularExpression>
#include <set>
#include <string>
#include <vector>

#include "database/access/transactions/transaction_watches.h"
#include "database/engine/column.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/schema_inspection.h"
#include "database/engine/statement.h"
#include "database/migration/table_rebuild.h"
#include "database/migration/uid_dedup.h"
#include "database/schema/table.h"
#include "database/tables/transaction_attachments_table.h"
#include "database_doubles.h"
#include "log_capture.h"
#include "qt_printing.h"
#include "repair_test_support.h"
#include "database/tests/thrown_by.h"

namespace pv {
namespace {

using testing::DatabaseFixture;

// How the schema grew: the step that created each table (the others stood
// from version 1) and the step that added each later column.
const std::map<QString, int> kTableCreatedAt = {
    {QStringLiteral("transaction_splits"), 2},   {QStringLiteral("portfolios"), 3},
    {QStringLiteral("banks"), 4},                {QStringLiteral("scheduled_transactions"), 7},
    {QStringLiteral("investments"), 10},         {QStringLiteral("investment_prices"), 10},
    {QStringLiteral("investment_transactions"), 10}, {QStringLiteral("tags"), 11},
    {QStringLiteral("transaction_tags"), 11},    {QStringLiteral("reconciliations"), 12},
    {QStringLiteral("exchange_rates"), 13},      {QStringLiteral("transaction_attachments"), 14},
    {QStringLiteral("category_learning_rules"), 17}, {QStringLiteral("split_records"), 18},
    {QStringLiteral("vehicles"), 19},            {QStringLiteral("mileage_rates"), 19},
    {QStringLiteral("trips"), 19},               {QStringLiteral("classification_rules"), 19},
    {QStringLiteral("pending_changes"), 20},     {QStringLiteral("segments"), 27},
    {QStringLiteral("balance_checkpoints"), 30}, {QStringLiteral("budget_limit_history"), 31},
    {QStringLiteral("goals"), 34},               {QStringLiteral("bank_feed_links"), 36},
    {QStringLiteral("sync_pending_apply"), 37},  {QStringLiteral("sync_pending_relink"), 37},
    {QStringLiteral("document_protections"), 38},
};

struct AddedColumns {
  int step;
  const char* table;
  std::vector<const char*> columns;
};

const AddedColumns kColumnsAdded[] = {
    {3, "currencies", {"uid", "updated_at"}},
    {3, "account_groups", {"uid", "updated_at", "portfolio_id"}},
    {3, "accounts", {"uid", "updated_at", "portfolio_id"}},
    {3, "categories", {"portfolio_id", "uid", "updated_at"}},
    {3, "payees", {"portfolio_id", "uid", "updated_at"}},
    {3, "transactions", {"uid", "updated_at"}},
    {3, "transaction_splits", {"uid", "updated_at"}},
    {4, "accounts", {"bank_id"}},
    {5, "payees", {"default_category_id"}},
    {6, "accounts", {"deleted_at"}},
    {6, "categories", {"deleted_at"}},
    {6, "payees", {"deleted_at"}},
    {6, "transactions", {"deleted_at"}},
    {8, "accounts", {"balance_limit", "apr"}},
    {9, "banks", {"address", "phone", "website"}},
    {16, "investments", {"exchange", "link_site"}},
    {21, "trips", {"linked_transaction_id"}},
    {22, "transaction_attachments",
     {"blob_id", "blob_content_length", "blob_content_type", "blob_wrap_v", "blob_wrap_nonce", "blob_wrapped_key",
      "blob_base_nonce"}},
    {23, "trips", {"odometer_start", "odometer_end"}},
    {24, "transaction_attachments", {"capture_merchant", "capture_amount", "capture_date", "capture_currency"}},
    {24, "transactions", {"capture_uid"}},
    {25, "transactions", {"plaid_transaction_id"}},
    {26, "accounts", {"login_url"}},
    {28, "trips", {"route_polyline"}},
    {29, "vehicles", {"is_default"}},
    {29, "trips", {"vehicle_auto_assigned"}},
    {32, "transactions", {"fitid"}},
    {33, "accounts", {"account_type"}},
    {35, "portfolios", {"deleted_at"}},
    {35, "account_groups", {"deleted_at"}},
    {35, "banks", {"deleted_at"}},
    {35, "mileage_rates", {"deleted_at"}},
    {39, "payees",
     {"street", "city", "state", "zip", "country", "home_phone", "work_phone", "mobile_phone", "email", "website"}},
    {39, "categories", {"notes"}},
    {40, "banks", {"comment", "bank_number", "swift_code", "transfer_code"}},
    {40, "categories", {"code", "vat"}},
    {40, "transactions", {"transfer_number"}},
    {41, "reconciliations", {"deleted_at"}},
    {41, "investment_prices", {"deleted_at"}},
    {41, "budget_limit_history", {"deleted_at"}},
    {41, "exchange_rates", {"deleted_at"}},
    {42, "scheduled_transactions", {"children"}},
    {43, "scheduled_transactions", {"amount_expression", "transfer_amount_expression"}},
};

int tableCreatedAt(const QString& table) {
  const auto found = kTableCreatedAt.find(table);
  return found == kTableCreatedAt.end() ? 1 : found->second;
}

bool columnStoodAt(const QString& table, std::string_view column, int version) {
  for (const AddedColumns& added : kColumnsAdded) {
    if (table != QLatin1String(added.table)) continue;
    for (const char* name : added.columns) {
      if (column == name) return added.step <= version;
    }
  }
  return true;
}

// The creation statements of a document as a program of `version` left it.
// Before version 24 an attachment had to belong to a transaction.
QStringList schemaAt(const AppDatabaseTables& tables, int version) {
  QStringList statements;
  for (const TableBase* table : tables.allSchemaEntities()) {
    const QString name = table->sqlName();
    if (tableCreatedAt(name) > version) continue;
    std::vector<Column> columns;
    for (Column column : table->columns()) {
      if (!columnStoodAt(name, column.sqlName, version)) continue;
      if (version < 24 && name == QLatin1String("transaction_attachments") && column.sqlName == "transaction_id") {
        column.nullable = false;
      }
      columns.push_back(column);
    }
    TableSpec spec = table->spec();
    spec.columns = columns;
    statements << createTableStatement(spec);
  }
  // Unique uid indexes came with 37, on document_protections with 38 and on
  // the four tables that got deleted_at with 41.
  const QStringList fromVersion41 = {QStringLiteral("reconciliations"), QStringLiteral("investment_prices"),
                                     QStringLiteral("budget_limit_history"), QStringLiteral("exchange_rates")};
  for (const QString& table : syncableTableNames()) {
    const int since = fromVersion41.contains(table) ? 41 : std::max(37, tableCreatedAt(table));
    if (version < since) continue;
    statements << QStringLiteral("CREATE UNIQUE INDEX idx_%1_uid ON %1(uid) WHERE uid IS NOT NULL").arg(table);
  }
  return statements;
}

QString hexUid(int n) { return QStringLiteral("%1").arg(n, 32, 16, QLatin1Char('0')); }

// A few rows in the tables of the version; columns the version lacks are left out.
void fillRows(Connection& connection, int version) {
  int uid = 0xa0;
  const auto insert = [&](const QString& table, std::vector<std::pair<const char*, SqlValue>> values) {
    if (tableCreatedAt(table) > version) return;
    values.emplace_back("uid", hexUid(++uid));
    values.emplace_back("updated_at", qint64{1700000000} + uid);
    QStringList names;
    std::vector<SqlValue> bound;
    for (auto& [name, value] : values) {
      if (!columnStoodAt(table, name, version)) continue;
      names << QString::fromLatin1(name);
      bound.push_back(value);
    }
    QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                  QStringLiteral(") VALUES (") + QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                  QLatin1Char(')');
    connection.prepare(sql).bindAll(bound).run();
  };
  insert(QStringLiteral("portfolios"), {{"name", QStringLiteral("Household")}});
  insert(QStringLiteral("currencies"), {{"code", QStringLiteral("EUR")}, {"name", QStringLiteral("Euro")}});
  insert(QStringLiteral("account_groups"), {{"name", QStringLiteral("Daily")}});
  insert(QStringLiteral("accounts"),
         {{"name", QStringLiteral("Checking")}, {"currency_id", qint64{1}}, {"group_id", qint64{1}}});
  insert(QStringLiteral("categories"), {{"name", QStringLiteral("Food")}});
  insert(QStringLiteral("payees"), {{"name", QStringLiteral("Grocer")}});
  insert(QStringLiteral("transactions"), {{"account_id", qint64{1}},
                                          {"date", qint64{1700042400}},
                                          {"type", qint64{0}},
                                          {"amount", QStringLiteral("-12.5")},
                                          {"payee_id", qint64{1}},
                                          {"category_id", qint64{1}}});
  insert(QStringLiteral("transaction_splits"),
         {{"transaction_id", qint64{1}}, {"category_id", qint64{1}}, {"amount", QStringLiteral("-12.5")}});
  insert(QStringLiteral("transaction_attachments"), {{"transaction_id", qint64{1}},
                                                     {"file_name", QStringLiteral("receipt.pdf")},
                                                     {"stored_path", QStringLiteral("a/receipt.pdf")}});
  insert(QStringLiteral("trips"), {{"start_time", qint64{1700000000}},
                                   {"end_time", qint64{1700003600}},
                                   {"distance_meters", 12500.0}});
  connection.execute("INSERT INTO settings (key, value) VALUES ('reports.fiscalYearStart', '4')");
}

void writeDocumentAt(const QString& path, const AppDatabaseTables& tables, int version) {
  Connection connection = Connection::open(path);
  for (const QString& statement : schemaAt(tables, version)) connection.execute(statement);
  fillRows(connection, version);
  connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

QStringList storedRows(Connection& connection, const QString& sql) { return testing::describedRows(connection, sql); }

QStringList texts(Connection& connection, const QString& sql) {
  Statement select = connection.prepare(sql);
  QStringList out;
  while (select.step()) out << select.row().text(0);
  return out;
}

QStringList tableNames(Connection& connection) {
  return texts(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                          "'sqlite_%' ORDER BY name"));
}

QStringList indexNames(Connection& connection) {
  return texts(connection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                          "ORDER BY name"));
}

QStringList columnNames(Connection& connection, const QString& table) {
  return texts(connection, QStringLiteral("SELECT name FROM pragma_table_info('") + table +
                               QStringLiteral("') ORDER BY cid"));
}

// Each table with its columns' names, types, null rules and defaults.
QStringList shape(Connection& connection) {
  QStringList out;
  for (const QString& table : tableNames(connection)) {
    for (const QString& column :
         storedRows(connection, QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info('") +
                                    table + QStringLiteral("') ORDER BY name"))) {
      out << table + QLatin1Char('.') + column;
    }
  }
  return out;
}

// The values of `columns` of every row of `table`, in rowid order.
QStringList values(Connection& connection, const QString& table, const QStringList& columns) {
  QStringList quoted;
  for (const QString& column : columns) quoted << (column == QLatin1String("*") ? column : u'"' + column + u'"');
  return storedRows(connection, QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) +
                                    QStringLiteral(" FROM ") + table + QStringLiteral(" ORDER BY rowid"));
}

// The whole document: schema, indexes, every row.
QStringList contents(Connection& connection) {
  QStringList out = shape(connection) + indexNames(connection);
  for (const QString& table : tableNames(connection)) out << values(connection, table, {QStringLiteral("*")});
  return out;
}

std::optional<QString> storedSetting(Connection& connection, const char* key) {
  Statement select = connection.prepare("SELECT value FROM settings WHERE key = ?");
  select.bind(1, QString::fromLatin1(key));
  if (!select.step()) return std::nullopt;
  return select.row().text(0);
}

class SchemaMigrationTest : public ::testing::Test {
 protected:
  // Opens the document at `file` as the application does, checks it and
  // closes it.
  void openOnce(const QString& file) {
    auto db = AppDatabase::forFile(file, f.services());
    (void)db->run<int>([](Connection&) { return 0; }).result();
    testing::expectSoundDocument(*db);
    db->close().waitForFinished();
  }
  void openOnce() { openOnce(path); }
  Connection raw() { return Connection::open(path); }

  DatabaseFixture f;
  AppDatabaseTables definitions{f.tables};
  QString path = f.file(QStringLiteral("doc.pvdb"));
};

TEST_F(SchemaMigrationTest, ANewFileGetsTheWholeSchemaWithItsSeeds) {
  openOnce();
  Connection c = raw();
  EXPECT_EQ(storedSchemaVersion(c), 43);
  EXPECT_EQ(tableNames(c).size(), 34);
  QStringList uidIndexes;
  for (const QString& table : syncableTableNames()) uidIndexes << uidIndexName(table);
  uidIndexes << QStringLiteral("idx_transactions_account_date") << QStringLiteral("idx_transactions_transfer_account_date")
             << QStringLiteral("idx_transactions_plaid_transaction_id")
             << QStringLiteral("idx_transaction_splits_transfer_account")
             << QStringLiteral("idx_transaction_splits_transaction") << QStringLiteral("idx_transaction_tags_transaction")
             << QStringLiteral("idx_pending_changes_updated_at");
  uidIndexes.sort();
  EXPECT_EQ(indexNames(c), uidIndexes);  // and no updated_at index on a ledger table
  EXPECT_EQ(texts(c, QStringLiteral("SELECT name FROM portfolios")), QStringList{QStringLiteral("Main")});
  const std::optional<QString> uid = storedSetting(c, "document.uid");
  ASSERT_TRUE(uid.has_value());
  EXPECT_EQ(uid->size(), 32);
  EXPECT_EQ(storedSetting(c, "doctor.pendingAudit"), std::nullopt);
}

// Nothing can have read the document before its open: its writes are told to no one.
TEST_F(SchemaMigrationTest, TheOpenAnnouncesNoneOfItsWrites) {
  writeDocumentAt(path, definitions, 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto db = AppDatabase::forFile(round == 0 ? path : f.file(QStringLiteral("new.pvdb")), f.services());
    std::atomic<int> told{0};
    const TablesChangedSubscription listening = db->listenToTablesChanged([&told](const std::set<QString>&) { ++told; });
    (void)db->run<int>([](Connection&) { return 0; }).result();
    db->close().waitForFinished();
    EXPECT_EQ(told.load(), 0);
  }
}

TEST_F(SchemaMigrationTest, OlderDocumentsReachTheCurrentSchemaWithTheirRowsAndASecondOpenChangesNothing) {
  const QString freshPath = f.file(QStringLiteral("fresh.pvdb"));
  openOnce(freshPath);
  Connection fresh = Connection::open(freshPath);
  const QStringList currentShape = shape(fresh);

  for (const int version : {1, 2, 19, 23, 30, 36, 40, 42}) {
    SCOPED_TRACE(version);
    path = f.file(QStringLiteral("v%1.pvdb").arg(version));
    writeDocumentAt(path, definitions, version);
    std::map<QString, std::pair<QStringList, QStringList>> before;  // table → its columns, their values
    {
      Connection c = raw();
      for (const QString& table : tableNames(c)) {
        const QStringList columns = columnNames(c, table);
        before[table] = {columns, values(c, table, columns)};
      }
    }

    openOnce();
    Connection c = raw();
    EXPECT_EQ(storedSchemaVersion(c), 43);
    const QStringList migratedShape = shape(c);
    for (const QString& line : migratedShape) EXPECT_TRUE(currentShape.contains(line)) << "extra " << line.toStdString();
    for (const QString& line : currentShape) EXPECT_TRUE(migratedShape.contains(line)) << "missing " << line.toStdString();
    EXPECT_EQ(storedSetting(c, "doctor.pendingAudit"), QStringLiteral("migration v%1→43").arg(version));
    for (const auto& [table, stored] : before) {
      SCOPED_TRACE(table.toStdString());
      // Rows keep every value they had; the migration only adds.
      EXPECT_EQ(values(c, table, stored.first).mid(0, stored.second.size()), stored.second);
    }
    const QStringList indexes = indexNames(c);
    for (const QString& table : syncableTableNames()) {
      EXPECT_TRUE(indexes.contains(uidIndexName(table))) << table.toStdString();
    }
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_transactions_account_date")));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_transactions_transfer_account_date")));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_transaction_splits_transfer_account")));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_transactions_plaid_transaction_id")));

    const QStringList migrated = contents(c);
    openOnce();
    EXPECT_EQ(contents(c), migrated);
  }
}

// A current document written before the account-list indexes gets them at
// its next open, and the register's statements walk them: the account's
// list without a sort, its incoming split transfers without a scan.
TEST_F(SchemaMigrationTest, TheAccountListIndexesAreMadeAtOpenAndCarryTheAccountStatement) {
  openOnce();
  {
    Connection c = raw();
    c.execute("DROP INDEX idx_transactions_account_date");
    c.execute("DROP INDEX idx_transactions_transfer_account_date");
    c.execute("DROP INDEX idx_transaction_splits_transfer_account");
    c.execute("DROP INDEX idx_transactions_plaid_transaction_id");
  }
  openOnce();
  Connection c = raw();
  const auto planOf = [&c](const QString& sql) {
    Statement plan = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList steps;
    while (plan.step()) steps << plan.row().text(3);
    return steps.join(u'|');
  };
  const QString incoming = planOf(incomingTransferParentsSql());
  EXPECT_TRUE(incoming.contains(QStringLiteral("USING INDEX idx_transaction_splits_transfer_account")))
      << incoming.toStdString();
  for (const bool windowed : {false, true}) {
    SCOPED_TRACE(windowed);
    const QString joined = planOf(transactionsForAccountSql(windowed));
    EXPECT_TRUE(joined.contains(QStringLiteral("USING INDEX idx_transactions_account_date"))) << joined.toStdString();
    EXPECT_TRUE(joined.contains(QStringLiteral("USING INDEX idx_transactions_transfer_account_date")))
        << joined.toStdString();
    EXPECT_FALSE(joined.contains(QStringLiteral("TEMP B-TREE"))) << joined.toStdString();
  }
  // The bank feed finds a row by its aggregator id, as it is or withdrawn.
  for (const char* sql : {"SELECT id FROM transactions WHERE plaid_transaction_id = ? AND deleted_at IS NULL",
                          "SELECT plaid_transaction_id FROM transactions WHERE plaid_transaction_id IN (?, ?)"}) {
    const QString plan = planOf(QString::fromLatin1(sql));
    EXPECT_TRUE(plan.contains(QStringLiteral("USING INDEX idx_transactions_plaid_transaction_id")) ||
                plan.contains(QStringLiteral("USING COVERING INDEX idx_transactions_plaid_transaction_id")))
        << plan.toStdString();
  }
}

TEST_F(SchemaMigrationTest, AVersionTwoDocumentGetsAPortfolioUidsAndOneStamp) {
  writeDocumentAt(path, definitions, 2);
  openOnce();
  Connection c = raw();
  EXPECT_EQ(texts(c, QStringLiteral("SELECT name FROM portfolios")), QStringList{QStringLiteral("Main")});
  EXPECT_EQ(texts(c, QStringLiteral("SELECT DISTINCT portfolio_id FROM accounts UNION ALL "
                                    "SELECT DISTINCT portfolio_id FROM account_groups")),
            (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
  const QRegularExpression opaque(QStringLiteral("^[0-9a-f]{32}$"));
  const qint64 clockSeconds = f.clock.now().toSecsSinceEpoch();
  for (const char* table : {"currencies", "account_groups", "accounts", "categories", "payees", "transactions",
                            "transaction_splits"}) {
    SCOPED_TRACE(table);
    const QStringList uids = texts(c, QStringLiteral("SELECT uid FROM %1").arg(QString::fromLatin1(table)));
    ASSERT_FALSE(uids.isEmpty());
    for (const QString& uid : uids) EXPECT_TRUE(opaque.match(uid).hasMatch()) << uid.toStdString();
    EXPECT_EQ(texts(c, QStringLiteral("SELECT DISTINCT updated_at FROM %1").arg(QString::fromLatin1(table))),
              QStringList{QString::number(clockSeconds)});
  }
  EXPECT_EQ(storedSetting(c, "document.uid")->size(), 32);
}

TEST_F(SchemaMigrationTest, AttachmentsOfAVersionTwentyThreeDocumentNoLongerNeedATransaction) {
  writeDocumentAt(path, definitions, 23);
  {
    Connection c = raw();
    c.execute("CREATE INDEX attachments_by_name ON transaction_attachments(file_name)");
  }
  openOnce();
  Connection c = raw();
  EXPECT_FALSE(columnNotNull(c));
  EXPECT_EQ(storedRows(c, QStringLiteral("SELECT transaction_id, file_name, capture_merchant, capture_amount, "
                                         "capture_date, capture_currency FROM transaction_attachments")),
            QStringList{QStringLiteral("1|'receipt.pdf'|NULL|NULL|NULL|NULL")});
  const QStringList indexes = indexNames(c);
  EXPECT_TRUE(indexes.contains(QStringLiteral("attachments_by_name")));
  EXPECT_TRUE(indexes.contains(QStringLiteral("idx_transaction_attachments_updated_at")));
  EXPECT_FALSE(tableExists(c, QStringLiteral("tmp_for_copy_transaction_attachments")));
  c.execute("INSERT INTO transaction_attachments (file_name, stored_path) VALUES ('loose.pdf', 'b/loose.pdf')");
}

// An older program rebuilt the attachments outside a transaction: cut short
// after the drop, the rows were left only in the copy and the next open never
// made the table again.
TEST_F(SchemaMigrationTest, ACopyLeftByAnInterruptedRebuildIsSettled) {
  const QString copy = QStringLiteral("tmp_for_copy_transaction_attachments");
  const QString copyStatement = definitions.transactionAttachments().createStatement().replace(
      QStringLiteral("\"transaction_attachments\""), u'"' + copy + u'"');
  struct Case {
    const char* name;
    bool originalDropped;
    const char* survivingFile;
  };
  const Case cases[] = {{"cut short before the drop", false, "receipt.pdf"},
                        {"cut short after the drop", true, "copied.pdf"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    path = f.file(QString::fromLatin1(k.name) + QStringLiteral(".pvdb"));
    writeDocumentAt(path, definitions, 23);
    {
      Connection c = raw();
      c.execute(copyStatement);
      c.execute(QStringLiteral("INSERT INTO %1 (transaction_id, file_name, stored_path) VALUES (1, 'copied.pdf', "
                               "'a/copied.pdf')").arg(copy));
      if (k.originalDropped) c.execute("DROP TABLE transaction_attachments");
    }
    openOnce();
    Connection c = raw();
    EXPECT_FALSE(tableExists(c, copy));
    EXPECT_FALSE(columnNotNull(c));
    EXPECT_EQ(texts(c, QStringLiteral("SELECT file_name FROM transaction_attachments")),
              QStringList{QString::fromLatin1(k.survivingFile)});
    EXPECT_TRUE(columnExists(c, QStringLiteral("transaction_attachments"), QStringLiteral("capture_currency")));
  }
}

TEST_F(SchemaMigrationTest, AFailedStepFailsTheOpenKeepsTheVersionAndTheNextOpenRepeatsTheStepsHarmlessly) {
  writeDocumentAt(path, definitions, 1);
  {
    Connection c = raw();
    // An index under the name of the table step 30 creates makes that step fail.
    c.execute("CREATE INDEX balance_checkpoints ON currencies(code)");
  }
  {
    auto db = AppDatabase::forFile(path, f.services());
    const std::optional<DatabaseError> error = pv::testing::thrownBy<DatabaseError>([&] {
      (void)db->run<int>([](Connection&) { return 0; }).result();
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->sqliteMessage(), "there is already an index named balance_checkpoints");
    EXPECT_THROW((void)db->getSetting(QStringLiteral("document.uid")).result(), DatabaseError);
  }
  std::map<QString, std::pair<QStringList, QStringList>> afterFailure;  // table → its columns, their values
  {
    Connection c = raw();
    EXPECT_EQ(storedSchemaVersion(c), 1);
    EXPECT_TRUE(columnExists(c, QStringLiteral("vehicles"), QStringLiteral("is_default")));  // step 29 stands
    EXPECT_FALSE(tableExists(c, QStringLiteral("budget_limit_history")));                    // step 31 never ran
    for (const QString& table : tableNames(c)) {
      const QStringList columns = columnNames(c, table);
      afterFailure[table] = {columns, values(c, table, columns)};
    }
    c.execute("DROP INDEX balance_checkpoints");
  }
  f.clock.advance(std::chrono::hours(1));
  openOnce();
  Connection c = raw();
  EXPECT_EQ(storedSchemaVersion(c), 43);
  EXPECT_EQ(storedSetting(c, "doctor.pendingAudit"), QStringLiteral("migration v1→43"));
  // Steps 2 to 29 ran again: no second portfolio, no new uid or stamp.
  for (const auto& [table, stored] : afterFailure) {
    SCOPED_TRACE(table.toStdString());
    const QStringList now = values(c, table, stored.first);
    EXPECT_EQ(table == QLatin1String("settings") ? now.mid(0, stored.second.size()) : now, stored.second);
  }
}

TEST_F(SchemaMigrationTest, ANewerDocumentRecordsTheDowngradeAndStaysUnchanged) {
  struct Case {
    const char* lastDowngrade;  // nullptr: absent
    const char* expected;
  };
  const Case cases[] = {{nullptr, "45"}, {"44", "45"}, {"v44", "45"}, {"46", "46"}, {"junk", "45"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lastDowngrade ? k.lastDowngrade : "absent");
    path = f.file(QStringLiteral("newer-%1.pvdb").arg(QString::fromLatin1(k.lastDowngrade ? k.lastDowngrade : "none")));
    writeDocumentAt(path, definitions, 43);
    QStringList before;
    {
      Connection c = raw();
      c.execute("PRAGMA user_version = 45");
      if (k.lastDowngrade) {
        c.prepare("INSERT INTO settings (key, value) VALUES ('doctor.lastDowngrade', ?)")
            .bind(1, QString::fromLatin1(k.lastDowngrade))
            .run();
      }
      before = contents(c);
    }
    testing::LogCapture log("pv.database.migration");
    openOnce();
    Connection c = raw();
    EXPECT_EQ(storedSchemaVersion(c), 43);
    EXPECT_EQ(storedSetting(c, "doctor.lastDowngrade"), QString::fromLatin1(k.expected));
    EXPECT_EQ(storedSetting(c, "doctor.downgradeNoticePending"), QStringLiteral("45"));
    EXPECT_EQ(storedSetting(c, "doctor.pendingAudit"), std::nullopt);
    c.execute("DELETE FROM settings WHERE key IN ('doctor.lastDowngrade', 'doctor.downgradeNoticePending')");
    QStringList after = contents(c);
    before.removeAll(QStringLiteral("'doctor.lastDowngrade'|'") + QString::fromLatin1(k.lastDowngrade ? k.lastDowngrade : "") +
                     QLatin1Char('\''));
    EXPECT_EQ(after, before);
    EXPECT_EQ(log.lines(),
              QStringList{QStringLiteral(
                  "AppDatabase.migration: opened a v45 document under a v43 binary (from > to) — treating as a "
                  "post-rollback downgrade, not a migration; no upgrade step will run and no doctor.pendingAudit "
                  "breadcrumb will be recorded for it.")});
  }
}

TEST_F(SchemaMigrationTest, SharedUidsOfAPulledDocumentKeepTheirTableFromItsIndexButNotTheLaterFour) {
  writeDocumentAt(path, definitions, 36);
  {
    Connection c = raw();
    c.execute("INSERT INTO settings (key, value) VALUES ('sync.documentUid', 'd1'), ('sync.lastSyncedAt.d1', '17')");
    c.execute("INSERT INTO tags (id, name, uid) VALUES (1, 'a', 'shared'), (2, 'b', 'shared')");
    c.execute("INSERT INTO reconciliations (id, account_id, date, ending_balance, uid) VALUES "
              "(1, 1, 0, '1', 'again'), (2, 1, 0, '2', 'again')");
  }
  testing::LogCapture log("pv.database.uidDedup");
  openOnce();
  Connection c = raw();
  EXPECT_EQ(storedSchemaVersion(c), 43);
  EXPECT_EQ(texts(c, QStringLiteral("SELECT uid FROM tags ORDER BY id")),
            (QStringList{QStringLiteral("shared"), QStringLiteral("shared")}));
  const QStringList indexes = indexNames(c);
  EXPECT_FALSE(indexes.contains(QStringLiteral("idx_tags_uid")));
  EXPECT_TRUE(indexes.contains(QStringLiteral("idx_accounts_uid")));
  // Reconciliations only travel from version 41 on: their copies were re-uided.
  EXPECT_EQ(texts(c, QStringLiteral("SELECT count(DISTINCT uid) FROM reconciliations")), QStringList{QStringLiteral("2")});
  EXPECT_TRUE(indexes.contains(QStringLiteral("idx_reconciliations_uid")));
  // Step 37 leaves both; step 41 then re-uids the reconciliations.
  const QString line = QStringLiteral(
      "AppDatabase v37: %1 holds 1 row(s) sharing a uid in an already-synced document — left untouched (re-uiding "
      "would orphan the server copies), and no UNIQUE uid index was created on %1.");
  EXPECT_EQ(log.lines(), (QStringList{line.arg(QStringLiteral("tags")), line.arg(QStringLiteral("reconciliations"))}));
}

TEST_F(SchemaMigrationTest, GarbledCurrencyCodesAreRepairedOnceOnTheWay) {
  writeDocumentAt(path, definitions, 14);
  {
    Connection c = raw();
    c.execute("UPDATE currencies SET code = '€', name = 'Euro (EUR)'");
  }
  openOnce();
  Connection c = raw();
  EXPECT_EQ(texts(c, QStringLiteral("SELECT code FROM currencies")), QStringList{QStringLiteral("EUR")});
}

TEST(ParseLastDowngradeValue, ReadsLeadingDigitsAfterAnOptionalLowerCaseV) {
  struct Case {
    const char* text;  // nullptr: none
    std::optional<qint64> value;
  };
  const Case cases[] = {{nullptr, std::nullopt}, {"45", 45},          {"v45", 45},         {"V45", std::nullopt},
                        {" 45", std::nullopt},   {"", std::nullopt},  {"45abc", 45},       {"v45-beta", 45},
                        {"v", std::nullopt},     {"99999999999999999999", std::nullopt}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text ? k.text : "none");
    const std::optional<QString> text = k.text ? std::optional<QString>(QString::fromLatin1(k.text)) : std::nullopt;
    EXPECT_EQ(parseLastDowngradeValue(text), k.value);
  }
}

}  // namespace
}  // namespace pv
