#include "documents/archive/archive_staging.h"

#include <QStringList>

#include <initializer_list>
#include <span>

#include "core/decimal.h"
#include "core/uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

// The quoted SQL name of a table of the schema; throws for any other name.
QString table(const AppDatabase& db, const char* sqlName) {
  return internal::quotedIdentifier(db.tableNamed(QLatin1StringView(sqlName)).sqlName());
}

Statement prepared(Connection& connection, const QString& sql, std::span<const SqlValue> arguments) {
  Statement statement = connection.prepare(sql);
  statement.bindAll(arguments);
  return statement;
}

void execute(Connection& connection, const QString& sql, std::initializer_list<SqlValue> arguments = {}) {
  prepared(connection, sql, {arguments.begin(), arguments.end()}).run();
}

qint64 countOf(Connection& connection, const QString& sql, std::span<const SqlValue> arguments = {}) {
  Statement statement = prepared(connection, sql, arguments);
  if (!statement.step()) return 0;
  const ResultRow row = statement.row();
  return row.integer(row.indexOf(u"c"));
}

qint64 rowsOf(Connection& connection, const AppDatabase& db, const char* sqlName) {
  return countOf(connection, QStringLiteral("SELECT COUNT(*) AS c FROM ") + table(db, sqlName));
}

std::vector<qint64> idsOf(Connection& connection, const QString& sql, std::span<const SqlValue> arguments = {}) {
  std::vector<qint64> ids;
  Statement statement = prepared(connection, sql, arguments);
  while (statement.step()) {
    const ResultRow row = statement.row();
    if (!row.isNull(0)) ids.push_back(row.integer(0));
  }
  return ids;
}

// The sum of `sql` (holding "%1" for the placeholders) over the ids in chunks.
qint64 countOverIds(Connection& connection, const QString& sql, const std::vector<qint64>& ids) {
  qint64 total = 0;
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    const std::vector<SqlValue> values = internal::idValues(chunk);
    total += countOf(connection, sql.arg(internal::placeholders(chunk.size())), values);
  }
  return total;
}

void runOverIds(Connection& connection, const QString& sql, const std::vector<qint64>& ids) {
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    const std::vector<SqlValue> values = internal::idValues(chunk);
    prepared(connection, sql.arg(internal::placeholders(chunk.size())), values).run();
  }
}

bool isExactlyZero(const ResultRow& row, int index) {
  if (row.type(index) != SqlType::text && row.type(index) != SqlType::integer) return false;
  try {
    return DecimalConverter::fromSql(row.utf8(index)).isZero();
  } catch (const DecimalFormatError&) {
    return false;  // not a number: not zero either
  }
}

// Restores enforcement on every path out of the pruning transaction.
struct ForeignKeysOff {
  Connection& connection;
  explicit ForeignKeysOff(Connection& used) : connection(used) { connection.execute("PRAGMA foreign_keys = OFF"); }
  ForeignKeysOff(const ForeignKeysOff&) = delete;
  ForeignKeysOff& operator=(const ForeignKeysOff&) = delete;
  ~ForeignKeysOff() {
    try {
      connection.execute("PRAGMA foreign_keys = ON");
    } catch (...) {
      // The staging database is closed after a failure anyway.
    }
  }
};

// The accounts nothing archived refers to and whose opening balance is zero.
std::vector<qint64> unusedZeroAccounts(Connection& connection, const AppDatabase& db) {
  const QString transactions = table(db, "transactions");
  const std::vector<qint64> used =
      idsOf(connection, QStringLiteral("SELECT account_id FROM %1 UNION SELECT transfer_account_id FROM %1 "
                                       "WHERE transfer_account_id IS NOT NULL UNION SELECT transfer_account_id FROM %2 "
                                       "WHERE transfer_account_id IS NOT NULL UNION SELECT account_id FROM %3")
                            .arg(transactions, table(db, "transaction_splits"), table(db, "investment_transactions")));
  const std::set<qint64> inUse(used.begin(), used.end());
  std::vector<qint64> unused;
  Statement accounts =
      connection.prepare(QStringLiteral("SELECT id, initial_balance FROM %1 ORDER BY id").arg(table(db, "accounts")));
  while (accounts.step()) {
    const ResultRow row = accounts.row();
    const qint64 id = row.integer(0);
    if (!inUse.contains(id) && isExactlyZero(row, 1)) unused.push_back(id);
  }
  return unused;
}

void pruneRows(AppDatabase& db, Connection& connection, qint64 bound) {
  const QString transactions = table(db, "transactions");
  const QString splits = table(db, "transaction_splits");
  const QString tags = table(db, "transaction_tags");
  const QString attachments = table(db, "transaction_attachments");
  const QString investmentTransactions = table(db, "investment_transactions");
  const QString accounts = table(db, "accounts");
  const QString reconciliations = table(db, "reconciliations");
  const QString payees = table(db, "payees");

  execute(connection, QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL OR date > ?").arg(transactions),
          {SqlValue(bound)});
  for (const QString& children : {splits, tags}) {
    execute(
        connection,
        QStringLiteral("DELETE FROM %1 WHERE transaction_id NOT IN (SELECT id FROM %2)").arg(children, transactions));
  }
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL OR transaction_id IS NULL "
                                     "OR transaction_id NOT IN (SELECT id FROM %2)")
                          .arg(attachments, transactions));
  // The archive is a document of its own: the cloud copies belong to the source.
  execute(connection, QStringLiteral("UPDATE %1 SET blob_id = NULL, blob_content_length = NULL, "
                                     "blob_content_type = NULL, blob_wrap_v = NULL, blob_wrap_nonce = NULL, "
                                     "blob_wrapped_key = NULL, blob_base_nonce = NULL")
                          .arg(attachments));
  execute(connection,
          QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL OR date > ?").arg(investmentTransactions),
          {SqlValue(bound)});
  execute(connection, QStringLiteral("UPDATE %1 SET linked_transaction_id = NULL WHERE linked_transaction_id IS "
                                     "NOT NULL AND linked_transaction_id NOT IN (SELECT id FROM %2)")
                          .arg(investmentTransactions, transactions));
  const QString unreferenced = QStringLiteral("investment_id NOT IN (SELECT investment_id FROM %1)");
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE ").arg(table(db, "investment_prices")) +
                          unreferenced.arg(investmentTransactions));
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE id NOT IN (SELECT investment_id FROM %2)")
                          .arg(table(db, "investments"), investmentTransactions));
  for (const char* emptied : {"scheduled_transactions", "goals", "bank_feed_links", "split_records", "trips",
                              "segments", "balance_checkpoints", "document_protections", "pending_changes",
                              "sync_pending_apply", "sync_pending_relink"}) {
    (void)db.tableNamed(QLatin1StringView(emptied)).deleteWhere(connection, u"1");
  }
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE deleted_at IS NOT NULL OR date > ?").arg(reconciliations),
          {SqlValue(bound)});
  const std::vector<qint64> unusedAccounts = unusedZeroAccounts(connection, db);
  runOverIds(connection,
             QStringLiteral("DELETE FROM %1 WHERE account_id IN (%2)").arg(reconciliations, QStringLiteral("%1")),
             unusedAccounts);
  runOverIds(connection, QStringLiteral("DELETE FROM %1 WHERE id IN (%2)").arg(accounts, QStringLiteral("%1")),
             unusedAccounts);
  // NOT IN over a list holding NULL matches nothing, so each list leaves them out.
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE id NOT IN (SELECT payee_id FROM %2 WHERE payee_id IS "
                                     "NOT NULL) AND id NOT IN (SELECT payee_id FROM %3 WHERE payee_id IS NOT NULL)")
                          .arg(payees, transactions, table(db, "category_learning_rules")));
  QStringList categoryUses;
  for (const auto& [user, column] : {std::pair{"transactions", "category_id"},
                                     {"transaction_splits", "category_id"},
                                     {"budget_limit_history", "category_id"},
                                     {"category_learning_rules", "category_id"},
                                     {"payees", "default_category_id"}}) {
    categoryUses << QStringLiteral("id NOT IN (SELECT %1 FROM %2 WHERE %1 IS NOT NULL)")
                        .arg(QLatin1StringView(column), table(db, user));
  }
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE ").arg(table(db, "categories")) +
                          categoryUses.join(QStringLiteral(" AND ")));
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE id NOT IN (SELECT bank_id FROM %2 WHERE bank_id IS NOT "
                                     "NULL)")
                          .arg(table(db, "banks"), accounts));
  const QString settings = table(db, "settings");
  for (const char* pattern : {"sync.%", "uidkey.%", "attachment.addedHere%", "legacy_import_%", "bankfeed.%",
                              "children.%", "loftdesk_split.%"}) {
    execute(connection, QStringLiteral("DELETE FROM %1 WHERE key LIKE ?").arg(settings),
            {SqlValue(QString::fromLatin1(pattern))});
  }
  execute(connection, QStringLiteral("DELETE FROM %1 WHERE key IN (?, ?)").arg(settings),
          {SqlValue(QStringLiteral("backup.pathHistory")), SqlValue(QStringLiteral("children.cleared"))});
}

}  // namespace

std::vector<qint64> liveTransactionsUpTo(AppDatabase& db, Connection& connection, qint64 bound) {
  const SqlValue cut(bound);
  return idsOf(connection,
               QStringLiteral("SELECT id FROM %1 WHERE deleted_at IS NULL AND date <= ? ORDER BY id")
                   .arg(table(db, "transactions")),
               std::span<const SqlValue>(&cut, 1));
}

std::set<qint64> tradeCashEntries(AppDatabase& db, Connection& connection) {
  const std::vector<qint64> ids =
      idsOf(connection, QStringLiteral("SELECT linked_transaction_id FROM %1 WHERE deleted_at IS NULL AND "
                                       "linked_transaction_id IS NOT NULL")
                            .arg(table(db, "investment_transactions")));
  return {ids.begin(), ids.end()};
}

ArchiveCounts expectedCounts(AppDatabase& db, Connection& connection, qint64 bound) {
  const std::vector<qint64> ids = liveTransactionsUpTo(db, connection, bound);
  ArchiveCounts counts;
  counts.transactions = static_cast<qint64>(ids.size());
  const QString byTransaction = QStringLiteral("SELECT COUNT(*) AS c FROM %1 WHERE transaction_id IN (%2)");
  counts.splitLines =
      countOverIds(connection, byTransaction.arg(table(db, "transaction_splits"), QStringLiteral("%1")), ids);
  counts.tagLinks =
      countOverIds(connection, byTransaction.arg(table(db, "transaction_tags"), QStringLiteral("%1")), ids);
  counts.attachments = countOverIds(connection,
                                    byTransaction.arg(table(db, "transaction_attachments"), QStringLiteral("%1")) +
                                        QStringLiteral(" AND deleted_at IS NULL"),
                                    ids);
  const SqlValue cut(bound);
  counts.investmentTransactions =
      countOf(connection,
              QStringLiteral("SELECT COUNT(*) AS c FROM %1 WHERE deleted_at IS NULL AND date <= ?")
                  .arg(table(db, "investment_transactions")),
              std::span<const SqlValue>(&cut, 1));
  return counts;
}

PrunedArchive pruneStaging(AppDatabase& db, Connection& connection, qint64 bound) {
  {
    const ForeignKeysOff off(connection);
    db.runInTransaction<void>(connection, [&](TransactionContext& tx) {
      pruneRows(db, tx.connection(), bound);
      db.setSetting(tx, QString(settingKeys::kDocumentUid), newUid());
    });
  }
  connection.execute("VACUUM");

  PrunedArchive pruned;
  Statement rows = connection.prepare(
      QStringLiteral("SELECT id, uid, updated_at FROM %1 ORDER BY id").arg(table(db, "transactions")));
  while (rows.step()) {
    const ResultRow row = rows.row();
    ArchivedRecord record;
    if (!row.isNull(1)) record.uid = row.text(1);
    if (!row.isNull(2)) record.updatedAt = momentOfStoredSeconds(row.integer(2));
    pruned.archived.records.emplace(row.integer(0), std::move(record));
  }
  pruned.splitLines = rowsOf(connection, db, "transaction_splits");
  pruned.tagLinks = rowsOf(connection, db, "transaction_tags");
  pruned.attachments = rowsOf(connection, db, "transaction_attachments");
  pruned.investmentTransactions = rowsOf(connection, db, "investment_transactions");
  pruned.accounts = rowsOf(connection, db, "accounts");
  return pruned;
}

void verifyStaging(AppDatabase& db, Connection& connection, const ArchiveCounts& expected,
                   const PrunedArchive& pruned) {
  {
    Statement check = connection.prepare("PRAGMA integrity_check");
    const bool ok =
        check.step() && check.row().type(0) == SqlType::text && check.row().text(0) == u"ok" && !check.step();
    if (!ok) throw ArchiveFailure(QStringLiteral("the archive did not pass the integrity check"));
  }
  {
    Statement check = connection.prepare("PRAGMA foreign_key_check");
    qint64 dangling = 0;
    while (check.step()) ++dangling;
    if (dangling > 0) {
      throw ArchiveFailure(QStringLiteral("the archive has %1 dangling reference(s)").arg(dangling));
    }
  }
  const SqlValue syncPattern(QStringLiteral("sync.%"));
  const struct {
    const char* what;
    qint64 actual;
    qint64 expected;
  } counts[] = {
      {"transactions", rowsOf(connection, db, "transactions"), expected.transactions},
      {"split lines", rowsOf(connection, db, "transaction_splits"), expected.splitLines},
      {"tags", rowsOf(connection, db, "transaction_tags"), expected.tagLinks},
      {"attachments", rowsOf(connection, db, "transaction_attachments"), expected.attachments},
      {"investment transactions", rowsOf(connection, db, "investment_transactions"), expected.investmentTransactions},
      {"accounts", rowsOf(connection, db, "accounts"), pruned.accounts},
      {"sync settings",
       countOf(connection, QStringLiteral("SELECT COUNT(*) AS c FROM %1 WHERE key LIKE ?").arg(table(db, "settings")),
               std::span<const SqlValue>(&syncPattern, 1)),
       0},
  };
  for (const auto& count : counts) {
    if (count.actual != count.expected) {
      throw ArchiveFailure(QStringLiteral("the archive holds %1 %2, expected %3")
                               .arg(count.actual)
                               .arg(QLatin1StringView(count.what))
                               .arg(count.expected));
    }
  }
}

}  // namespace pv
