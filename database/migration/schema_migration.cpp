#include "database/migration/schema_migration.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <exception>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string_view>

#include "core/clock.h"
#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/client_defaults.h"
#include "database/engine/column.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/schema_inspection.h"
#include "database/engine/statement.h"
#include "database/migration/currency_repairs.h"
#include "database/migration/table_rebuild.h"
#include "database/migration/uid_dedup.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"
#include "database/schema/table.h"
#include "database/tables/portfolios_table.h"
#include "database/tables/settings_table.h"
#include "database/tables/transaction_attachments_table.h"

Q_LOGGING_CATEGORY(lcMigration, "pv.database.migration")

namespace pv {
namespace {

const QString kUidSettingKey = settingKeys::kDocumentUid;
const QString kLastDowngrade = settingKeys::kLastDowngrade;
const QString kDowngradeNotice = settingKeys::kDowngradeNoticePending;
const QString kPendingAudit = settingKeys::kPendingAudit;

// The four tables whose rows got deleted_at (and so their unique uid index)
// only with version 41.
QStringList laterSyncedTables() {
  return {QStringLiteral("reconciliations"), QStringLiteral("investment_prices"),
          QStringLiteral("budget_limit_history"), QStringLiteral("exchange_rates")};
}

void insertDocumentUid(const AppDatabase& database, Connection& connection) {
  database.settings().insert(connection, SettingsCompanion::insert(kUidSettingKey, database.clientDefaults().newUid()));
}

bool hasAnyRow(Connection& connection, const QString& table) {
  Statement select = connection.prepare(QStringLiteral("SELECT 1 FROM ") + table + QStringLiteral(" LIMIT 1"));
  return select.step();
}

// Runs `body` in a transaction of its own, all or nothing. Begun here rather
// than by the database so that nothing is announced: the open's writes come
// before the first read of every watcher, which would only fetch again.
template <class Body>
void inOwnTransaction(AppDatabase& database, Connection& connection, const Body& body) {
  connection.execute(internal::kBeginTransaction);
  try {
    database.runInTransaction<void>(connection, body);
    connection.execute(internal::kCommitTransaction);
  } catch (...) {
    if (connection.inTransaction()) connection.execute(internal::kRollbackTransaction);
    throw;
  }
}

// One account's transactions in date order, as its register reads them: an
// index for each side of the account test, each walked in date order and the
// two merged, so the list costs its own rows rather than a scan and a sort of
// the whole table. Documents written before them get them at their next open.
void createAccountListIndexes(Connection& connection) {
  if (!tableExists(connection, QStringLiteral("transactions"))) return;
  connection.execute("CREATE INDEX IF NOT EXISTS idx_transactions_account_date ON transactions(account_id, date)");
  connection.execute(
      "CREATE INDEX IF NOT EXISTS idx_transactions_transfer_account_date ON transactions(transfer_account_id, date) "
      "WHERE transfer_account_id IS NOT NULL");
  // The bank feed's look-ups by aggregator id, live or withdrawn: the few
  // rows that carry one.
  connection.execute(
      "CREATE INDEX IF NOT EXISTS idx_transactions_plaid_transaction_id ON transactions(plaid_transaction_id) "
      "WHERE plaid_transaction_id IS NOT NULL");
  // The register's incoming split transfers: the few split lines that move
  // money into one account, rather than a scan of every line on each write.
  if (!tableExists(connection, QStringLiteral("transaction_splits"))) return;
  connection.execute(
      "CREATE INDEX IF NOT EXISTS idx_transaction_splits_transfer_account ON transaction_splits(transfer_account_id) "
      "WHERE transfer_account_id IS NOT NULL");
}

// The sync push's reads: a transaction's lines and tags by its id, and the
// queue a page at a time in stamp order, each without a scan of the table.
void createSyncReadIndexes(Connection& connection) {
  if (tableExists(connection, QStringLiteral("transaction_splits"))) {
    connection.execute(
        "CREATE INDEX IF NOT EXISTS idx_transaction_splits_transaction ON transaction_splits(transaction_id)");
  }
  if (tableExists(connection, QStringLiteral("transaction_tags"))) {
    connection.execute("CREATE INDEX IF NOT EXISTS idx_transaction_tags_transaction ON transaction_tags(transaction_id)");
  }
  if (tableExists(connection, QStringLiteral("pending_changes"))) {
    connection.execute(
        "CREATE INDEX IF NOT EXISTS idx_pending_changes_updated_at ON pending_changes(updated_at, record_uid)");
  }
}

// What a step works with: the open transaction and the current definitions.
class Migrator {
 public:
  Migrator(AppDatabase& owner, TransactionContext& context)
      : database(owner), tx(context), connection(context.connection()) {}

  [[nodiscard]] const TableBase& table(const QString& name) const { return database.tableNamed(name); }
  [[nodiscard]] bool exists(const QString& name) const { return tableExists(connection, name); }

  // Creates the table from its current definition when it is missing.
  void create(std::initializer_list<const char*> names) const {
    for (const char* name : names) {
      const QString table = QString::fromLatin1(name);
      if (!exists(table)) connection.execute(this->table(table).createStatement());
    }
  }

  // Adds each column from its current definition when it is missing.
  void add(const char* tableName, std::initializer_list<const char*> columns) const {
    const TableBase& definition = table(QString::fromLatin1(tableName));
    for (const char* column : columns) {
      const int index = definition.spec().indexOf(column);
      if (index < 0) throw ArgumentError("column", std::string("is no column of ") + tableName + ": " + column);
      if (columnExists(connection, definition.sqlName(), QString::fromLatin1(column))) continue;
      connection.execute(QStringLiteral("ALTER TABLE ") + definition.sqlName() + QStringLiteral(" ADD COLUMN ") +
                         columnDefinition(definition.columns()[static_cast<std::size_t>(index)]));
    }
  }

  // The same for a table that may not exist yet, which is passed over.
  void addIfTable(const char* tableName, std::initializer_list<const char*> columns) const {
    if (exists(QString::fromLatin1(tableName))) add(tableName, columns);
  }

  // Runs a historic ALTER TABLE as it stands when its column is missing.
  void alter(const char* tableName, const char* column, const char* sql) const {
    if (!columnExists(connection, QString::fromLatin1(tableName), QString::fromLatin1(column))) connection.execute(sql);
  }

  AppDatabase& database;
  TransactionContext& tx;
  Connection& connection;
};

void step2(const Migrator& m) { m.connection.execute(m.table(QStringLiteral("transaction_splits")).createStatement()); }

void step3(const Migrator& m) {
  m.create({"portfolios"});
  m.add("currencies", {"uid", "updated_at"});
  m.add("account_groups", {"uid", "updated_at"});
  m.add("accounts", {"uid", "updated_at"});
  m.add("categories", {"portfolio_id", "uid", "updated_at"});
  m.add("payees", {"portfolio_id", "uid", "updated_at"});
  m.add("transactions", {"uid", "updated_at"});
  m.add("transaction_splits", {"uid", "updated_at"});
  m.alter("accounts", "portfolio_id", "ALTER TABLE accounts ADD COLUMN portfolio_id INTEGER NOT NULL DEFAULT 1");
  m.alter("account_groups", "portfolio_id",
          "ALTER TABLE account_groups ADD COLUMN portfolio_id INTEGER NOT NULL DEFAULT 1");
  if (!hasAnyRow(m.connection, QStringLiteral("portfolios"))) {
    m.database.portfolios().insert(m.connection, PortfoliosCompanion::insert(QStringLiteral("Main")));
  }
  // One stamp for every backfilled row: the plain rule with no bounds.
  const QString stamp = QString::number(editStampFor(m.database.clock().now()).toSecsSinceEpoch());
  for (const char* table : {"currencies", "account_groups", "accounts", "categories", "payees", "transactions",
                            "transaction_splits"}) {
    const QString name = QString::fromLatin1(table);
    m.connection.execute(QStringLiteral("UPDATE ") + name +
                         QStringLiteral(" SET uid = lower(hex(randomblob(16))) WHERE uid IS NULL"));
    m.connection.execute(QStringLiteral("UPDATE ") + name + QStringLiteral(" SET updated_at = ") + stamp +
                         QStringLiteral(" WHERE updated_at IS NULL"));
  }
  if (!m.database.getSetting(m.tx, kUidSettingKey).has_value()) {
    insertDocumentUid(m.database, m.connection);
  }
}

void step4(const Migrator& m) {
  m.create({"banks"});
  m.alter("accounts", "bank_id", "ALTER TABLE accounts ADD COLUMN bank_id INTEGER");
}

void step5(const Migrator& m) {
  m.alter("payees", "default_category_id", "ALTER TABLE payees ADD COLUMN default_category_id INTEGER");
}

void step6(const Migrator& m) {
  m.alter("accounts", "deleted_at", "ALTER TABLE accounts ADD COLUMN deleted_at INTEGER");
  m.alter("categories", "deleted_at", "ALTER TABLE categories ADD COLUMN deleted_at INTEGER");
  m.alter("payees", "deleted_at", "ALTER TABLE payees ADD COLUMN deleted_at INTEGER");
  m.alter("transactions", "deleted_at", "ALTER TABLE transactions ADD COLUMN deleted_at INTEGER");
}

void step7(const Migrator& m) { m.create({"scheduled_transactions"}); }

void step8(const Migrator& m) {
  m.alter("accounts", "balance_limit", "ALTER TABLE accounts ADD COLUMN balance_limit TEXT NOT NULL DEFAULT '0'");
  m.alter("accounts", "apr", "ALTER TABLE accounts ADD COLUMN apr TEXT NOT NULL DEFAULT '0'");
}

void step9(const Migrator& m) {
  m.alter("banks", "address", "ALTER TABLE banks ADD COLUMN address TEXT NOT NULL DEFAULT ''");
  m.alter("banks", "phone", "ALTER TABLE banks ADD COLUMN phone TEXT NOT NULL DEFAULT ''");
  m.alter("banks", "website", "ALTER TABLE banks ADD COLUMN website TEXT NOT NULL DEFAULT ''");
}

void step10(const Migrator& m) { m.create({"investments", "investment_prices", "investment_transactions"}); }
void step11(const Migrator& m) { m.create({"tags", "transaction_tags"}); }
void step12(const Migrator& m) { m.create({"reconciliations"}); }
void step13(const Migrator& m) { m.create({"exchange_rates"}); }
void step14(const Migrator& m) { m.create({"transaction_attachments"}); }
void step15(const Migrator& m) { repairGarbledCurrencyCodes(m.database, m.connection); }

void step16(const Migrator& m) {
  m.alter("investments", "exchange", "ALTER TABLE investments ADD COLUMN exchange TEXT NOT NULL DEFAULT ''");
  m.alter("investments", "link_site", "ALTER TABLE investments ADD COLUMN link_site TEXT NOT NULL DEFAULT ''");
}

void step17(const Migrator& m) { m.create({"category_learning_rules"}); }
void step18(const Migrator& m) { m.create({"split_records"}); }
void step19(const Migrator& m) { m.create({"vehicles", "mileage_rates", "trips", "classification_rules"}); }

void step20(const Migrator& m) {
  m.create({"pending_changes"});
  for (const QString& table : syncableTableNames()) {
    if (!m.exists(table)) continue;
    m.connection.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_") + table + QStringLiteral("_updated_at ON ") +
                         table + QStringLiteral("(updated_at)"));
  }
}

void step21(const Migrator& m) { m.add("trips", {"linked_transaction_id"}); }

void step22(const Migrator& m) {
  m.add("transaction_attachments", {"blob_id", "blob_content_length", "blob_content_type", "blob_wrap_v",
                                    "blob_wrap_nonce", "blob_wrapped_key", "blob_base_nonce"});
}

void step23(const Migrator& m) { m.addIfTable("trips", {"odometer_start", "odometer_end"}); }

// Older documents declared transaction_attachments.transaction_id NOT NULL,
// which ALTER TABLE cannot undo. The rebuild runs inside this step's
// transaction, so an interrupted open leaves the table as it was; a copy left
// by an interrupted rebuild of an older program is settled first.
void step24(const Migrator& m) {
  const TableBase& attachments = m.database.transactionAttachments();
  settleInterruptedRebuild(m.connection, attachments);
  if (m.exists(QStringLiteral("transactions")) && columnNotNull(m.connection)) rebuildTable(m.connection, attachments);
  if (m.exists(QStringLiteral("transaction_attachments"))) {
    m.connection.execute(
        "CREATE INDEX IF NOT EXISTS idx_transaction_attachments_updated_at ON transaction_attachments(updated_at)");
    m.add("transaction_attachments", {"capture_merchant", "capture_amount", "capture_date", "capture_currency"});
  }
  m.addIfTable("transactions", {"capture_uid"});
}

void step25(const Migrator& m) { m.addIfTable("transactions", {"plaid_transaction_id"}); }
void step26(const Migrator& m) { m.addIfTable("accounts", {"login_url"}); }
void step27(const Migrator& m) { m.create({"segments"}); }
void step28(const Migrator& m) { m.addIfTable("trips", {"route_polyline"}); }

void step29(const Migrator& m) {
  m.addIfTable("vehicles", {"is_default"});
  m.addIfTable("trips", {"vehicle_auto_assigned"});
}

void step30(const Migrator& m) { m.create({"balance_checkpoints"}); }
void step31(const Migrator& m) { m.create({"budget_limit_history"}); }
void step32(const Migrator& m) { m.addIfTable("transactions", {"fitid"}); }
void step33(const Migrator& m) { m.addIfTable("accounts", {"account_type"}); }
void step34(const Migrator& m) { m.create({"goals"}); }

void step35(const Migrator& m) {
  for (const char* table : {"portfolios", "account_groups", "banks", "mileage_rates"}) m.addIfTable(table, {"deleted_at"});
}

void step36(const Migrator& m) { m.create({"bank_feed_links"}); }

void step37(const Migrator& m) {
  m.create({"sync_pending_apply", "sync_pending_relink"});
  const std::set<QString> skip = dedupeUids(m.database, m.tx);
  createUidIndexes(m.connection, UidIndexSelection{.skip = skip});
}

void step38(const Migrator& m) {
  m.create({"document_protections"});
  createUidIndexes(m.connection, UidIndexSelection{.only = std::set<QString>{QStringLiteral("document_protections")}});
}

void step39(const Migrator& m) {
  m.addIfTable("payees", {"street", "city", "state", "zip", "country", "home_phone", "work_phone", "mobile_phone",
                          "email", "website"});
  m.addIfTable("categories", {"notes"});
}

void step40(const Migrator& m) {
  m.addIfTable("banks", {"comment", "bank_number", "swift_code", "transfer_code"});
  m.addIfTable("categories", {"code", "vat"});
  m.addIfTable("transactions", {"transfer_number"});
}

void step41(const Migrator& m) {
  const QStringList tables = laterSyncedTables();
  for (const QString& table : tables) m.addIfTable(table.toLatin1().constData(), {"deleted_at"});
  const std::set<QString> skip = dedupeUids(m.database, m.tx, tables, true);
  createUidIndexes(m.connection, UidIndexSelection{.skip = skip, .tables = tables});
}

void step42(const Migrator& m) { m.addIfTable("scheduled_transactions", {"children"}); }

void step43(const Migrator& m) {
  m.addIfTable("scheduled_transactions", {"amount_expression", "transfer_amount_expression"});
}

struct UpgradeStep {
  int number;
  void (*run)(const Migrator&);
};

// In the order they run: 36 comes before 35.
constexpr UpgradeStep kUpgradeSteps[] = {
    {2, step2},   {3, step3},   {4, step4},   {5, step5},   {6, step6},   {7, step7},   {8, step8},
    {9, step9},   {10, step10}, {11, step11}, {12, step12}, {13, step13}, {14, step14}, {15, step15},
    {16, step16}, {17, step17}, {18, step18}, {19, step19}, {20, step20}, {21, step21}, {22, step22},
    {23, step23}, {24, step24}, {25, step25}, {26, step26}, {27, step27}, {28, step28}, {29, step29},
    {30, step30}, {31, step31}, {32, step32}, {33, step33}, {34, step34}, {36, step36}, {35, step35},
    {37, step37}, {38, step38}, {39, step39}, {40, step40}, {41, step41}, {42, step42}, {43, step43},
};
static_assert(kUpgradeSteps[std::size(kUpgradeSteps) - 1].number == AppDatabase::schemaVersion(),
              "the schema version is the number of the last upgrade step");

}  // namespace

std::optional<qint64> parseLastDowngradeValue(const std::optional<QString>& value) {
  if (!value.has_value()) return std::nullopt;
  static const QRegularExpression leading(QStringLiteral("^v?(\\d+)"));
  const QRegularExpressionMatch match = leading.match(*value);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 number = match.captured(1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return number;
}

void SchemaMigration::open(Connection& connection) const {
  const int stored = storedSchemaVersion(connection);
  const int current = AppDatabase::schemaVersion();
  if (stored == 0) {
    onCreate(connection);
  } else if (stored != current) {
    onUpgrade(connection, stored, current);
  }
  if (stored <= current) {
    createAccountListIndexes(connection);
    createSyncReadIndexes(connection);
  }
  beforeOpen(connection);
  if (stored != current) connection.execute(QStringLiteral("PRAGMA user_version = %1").arg(current));
  (void)connection.takeWrittenTables();
}

void SchemaMigration::onCreate(Connection& connection) const {
  AppDatabase& database = *database_;
  inOwnTransaction(database, connection, [&database](TransactionContext& tx) {
    Connection& c = tx.connection();
    for (const TableBase* table : database.allSchemaEntities()) c.execute(table->createStatement());
    createUidIndexes(c);
    createUidIndexes(c, UidIndexSelection{.tables = laterSyncedTables()});
    database.portfolios().insert(c, PortfoliosCompanion::insert(QStringLiteral("Main")));
    insertDocumentUid(database, c);
  });
}

void SchemaMigration::onUpgrade(Connection& connection, int from, int to) const {
  if (from > to) {
    recordDowngrade(connection, from, to);
    return;
  }
  AppDatabase& database = *database_;
  for (const UpgradeStep& step : kUpgradeSteps) {
    if (from >= step.number) continue;
    inOwnTransaction(database, connection, [&database, &step](TransactionContext& tx) {
      const Migrator migrator(database, tx);
      step.run(migrator);
    });
  }
  writeSetting(connection, database.settings(), kPendingAudit,
               QStringLiteral("migration v") + QString::number(from) + QStringLiteral("→") + QString::number(to));
}

void SchemaMigration::beforeOpen(Connection& connection) const { connection.execute("PRAGMA foreign_keys = ON"); }

void SchemaMigration::recordDowngrade(Connection& connection, int from, int to) const {
  const QString versions = QStringLiteral("v%1->v%2").arg(from).arg(to);
  qCWarning(lcMigration).noquote()
      << QStringLiteral("AppDatabase.migration: opened a v%1 document under a v%2 binary (from > to) — treating as a "
                        "post-rollback downgrade, not a migration; no upgrade step will run and no "
                        "doctor.pendingAudit breadcrumb will be recorded for it.")
             .arg(from)
             .arg(to);
  const SettingsTable& settings = database_->settings();
  try {
    const qint64 highest = parseLastDowngradeValue(readSetting(connection, settings, kLastDowngrade)).value_or(0);
    if (from > highest) writeSetting(connection, settings, kLastDowngrade, QString::number(from));
  } catch (const std::exception& error) {
    qCWarning(lcMigration).noquote() << QStringLiteral("AppDatabase.migration: failed to record doctor.lastDowngrade "
                                                       "for the ") +
                                            versions + QStringLiteral(" downgrade open (continuing anyway): ") +
                                            QString::fromUtf8(error.what());
  }
  try {
    writeSetting(connection, settings, kDowngradeNotice, QString::number(from));
  } catch (const std::exception& error) {
    qCWarning(lcMigration).noquote() << QStringLiteral("AppDatabase.migration: failed to record "
                                                       "doctor.downgradeNoticePending for the ") +
                                            versions + QStringLiteral(" downgrade open (continuing anyway): ") +
                                            QString::fromUtf8(error.what());
  }
}

SchemaMigration AppDatabase::migration() { return SchemaMigration(*this); }

void AppDatabase::migrateAtOpen(Connection& connection) { migration().open(connection); }

}  // namespace pv
