#include "database/migration/uid_repairs.h"

#include <QLoggingCategory>

#include <algorithm>
#include <map>
#include <set>

#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/schema_inspection.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/schedule_children.h"
#include "database/stamps/touch_transactions.h"
#include "database/tables/transaction_splits_table.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcUidRepairs, "pv.database.uidRepairs")

using UidRemap = std::map<QString, QString>;

using internal::quotedIdentifier;

bool hasNonOpaqueUidsOn(Connection& connection, const AppDatabase& db) {
  const ScanCacheScope scan(connection);
  for (const TableBase* table : db.allSchemaEntities()) {
    const QString name = table->sqlName();
    if (!columnExists(connection, name, u"uid")) continue;
    Statement probe = connection.prepare(
        QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(quotedIdentifier(name), QLatin1String(kNonOpaqueUidCondition)));
    if (probe.step()) return true;
  }
  return false;
}

struct RowUid {
  qint64 rowid;
  QString uid;
};

std::vector<RowUid> rowsWithNonOpaqueUids(Connection& connection, const QString& table) {
  const ScanCacheScope scan(connection);
  Statement select = connection.prepare(QStringLiteral("SELECT rowid AS rid, uid FROM %1 WHERE %2")
                                            .arg(quotedIdentifier(table), QLatin1String(kNonOpaqueUidCondition)));
  std::vector<RowUid> rows;
  while (select.step()) rows.push_back({select.row().integer(0), select.row().text(1)});
  return rows;
}

std::optional<QString> throughRemap(const UidRemap& remap, const std::optional<QString>& uid) {
  if (!uid.has_value()) return uid;
  const auto found = remap.find(*uid);
  return found == remap.end() ? uid : std::optional<QString>(found->second);
}

// The children with their category, transfer-account and tag uids mapped;
// none when no uid changed.
std::optional<ScheduleChildren> remappedScheduleChildren(const ScheduleChildren& children, const UidRemap& categories,
                                                        const UidRemap& accounts, const UidRemap& tags) {
  ScheduleChildren rewritten = children;
  bool changed = false;
  for (ScheduleChildLine& line : rewritten.lines) {
    const std::optional<QString> category = throughRemap(categories, line.categoryUid);
    const std::optional<QString> account = throughRemap(accounts, line.transferAccountUid);
    changed = changed || category != line.categoryUid || account != line.transferAccountUid;
    line.categoryUid = category;
    line.transferAccountUid = account;
  }
  for (QString& tag : rewritten.tagUids) {
    const std::optional<QString> mapped = throughRemap(tags, tag);
    changed = changed || *mapped != tag;
    tag = *mapped;
  }
  if (!changed) return std::nullopt;
  return rewritten;
}

// Rewrites the children of every schedule that names a re-uided row.
// Returns whether any schedule was written.
bool remapScheduleChildren(AppDatabase& db, TransactionContext& tx, const UidRemap& categories,
                           const UidRemap& accounts, const UidRemap& tags) {
  Connection& connection = tx.connection();
  const QString table = QStringLiteral("scheduled_transactions");
  if (!columnExists(connection, table, u"children")) return false;
  const qint64 stamp = storedSecondsOfMoment(db.editStampFor(tx, table));

  struct Change {
    qint64 rowid;
    std::optional<QString> children;
  };
  std::vector<Change> changes;
  Statement select = connection.prepare(
      "SELECT rowid AS rid, children FROM scheduled_transactions WHERE children IS NOT NULL AND children != ''");
  while (select.step()) {
    const ScheduleChildrenRead read = readScheduleChildren(select.row().text(1));
    const auto* children = std::get_if<ScheduleChildren>(&read);
    if (children == nullptr) continue;  // unreadable: left for the doctor
    const std::optional<ScheduleChildren> rewritten = remappedScheduleChildren(*children, categories, accounts, tags);
    if (rewritten.has_value()) changes.push_back({select.row().integer(0), writeScheduleChildren(*rewritten)});
  }
  if (changes.empty()) return false;
  Statement update = connection.prepare(
      QStringLiteral("UPDATE scheduled_transactions SET children = ?1, updated_at = %1 WHERE rowid = ?2").arg(stamp));
  for (const Change& change : changes) {
    update.bind(1, change.children.has_value() ? SqlValue(*change.children) : SqlValue(SqlNull{}));
    update.bind(2, change.rowid);
    update.run();
    update.reset();
  }
  return true;
}

// Feed links name their ledger account by uid; left behind, a feed would
// lose the account its transactions go to. Returns whether any link moved.
bool followAccountsInFeedLinks(AppDatabase& db, TransactionContext& tx, const UidRemap& accounts) {
  Connection& connection = tx.connection();
  const QString table = QStringLiteral("bank_feed_links");
  if (accounts.empty() || !columnExists(connection, table, u"account_uid")) return false;
  const qint64 stamp = storedSecondsOfMoment(db.editStampFor(tx, table));
  Statement update = connection.prepare(
      QStringLiteral("UPDATE bank_feed_links SET account_uid = ?1, updated_at = %1 WHERE account_uid = ?2").arg(stamp));
  bool moved = false;
  for (const auto& [old, fresh] : accounts) {
    update.bind(1, fresh).bind(2, old);
    update.run();
    update.reset();
    moved = moved || connection.changes() > 0;
  }
  return moved;
}

qint64 reUid(AppDatabase& db, TransactionContext& tx) {
  Connection& connection = tx.connection();
  qint64 count = 0;
  std::set<QString> written;
  std::map<QString, UidRemap> remaps;  // categories, accounts, tags
  for (const TableBase* entity : db.allSchemaEntities()) {
    const QString table = entity->sqlName();
    if (!columnExists(connection, table, u"uid")) continue;
    const bool hasStamp = columnExists(connection, table, u"updated_at");
    const std::vector<RowUid> rows = rowsWithNonOpaqueUids(connection, table);
    if (rows.empty()) continue;

    QString sql = QStringLiteral("UPDATE %1 SET uid = ?1").arg(quotedIdentifier(table));
    if (hasStamp) sql += QStringLiteral(", updated_at = %1").arg(storedSecondsOfMoment(db.editStampFor(tx, table)));
    Statement update = connection.prepare(sql + QStringLiteral(" WHERE rowid = ?2"));
    const bool isAttachments = table == QLatin1String("transaction_attachments");
    std::optional<Statement> followCapture;
    if (isAttachments)
      followCapture = connection.prepare("UPDATE transactions SET capture_uid = ?1 WHERE capture_uid = ?2");
    const bool keepsRemap =
        table == QLatin1String("categories") || table == QLatin1String("accounts") || table == QLatin1String("tags");

    for (const RowUid& row : rows) {
      const QString fresh = db.clientDefaults().newUid();
      update.bind(1, fresh).bind(2, row.rowid);
      update.run();
      update.reset();
      ++count;
      if (followCapture) {
        followCapture->bind(1, fresh).bind(2, row.uid);
        followCapture->run();
        followCapture->reset();
        written.insert(QStringLiteral("transactions"));
      }
      if (keepsRemap) remaps[table].emplace(row.uid, fresh);
    }
    written.insert(table);
  }

  if (followAccountsInFeedLinks(db, tx, remaps[QStringLiteral("accounts")])) {
    written.insert(QStringLiteral("bank_feed_links"));
  }
  const bool anyRemap =
      std::any_of(remaps.begin(), remaps.end(), [](const auto& entry) { return !entry.second.empty(); });
  if (anyRemap && remapScheduleChildren(db, tx, remaps[QStringLiteral("categories")],
                                        remaps[QStringLiteral("accounts")], remaps[QStringLiteral("tags")])) {
    written.insert(QStringLiteral("scheduled_transactions"));
  }

  if (count > 0) {
    connection.execute("DELETE FROM pending_changes WHERE length(record_uid) != 32 OR record_uid GLOB '*[^0-9a-f]*'");
    written.insert(QStringLiteral("pending_changes"));
    // Raw statements note nothing; watches of these tables must run again.
    for (const QString& table : written) connection.noteWritten(table);
  }
  return count;
}

}  // namespace

QFuture<bool> hasNonOpaqueUids(AppDatabase& db) {
  return db.run<bool>([&db](Connection& connection) { return hasNonOpaqueUidsOn(connection, db); });
}

QFuture<qint64> repairNonOpaqueUids(AppDatabase& db) {
  return db.run<qint64>([&db](Connection& connection) -> qint64 {
    if (db.documentHasPulled(connection)) {
      if (hasNonOpaqueUidsOn(connection, db)) {
        qCWarning(lcUidRepairs).noquote() << QStringLiteral(
            "AppDatabase.repairNonOpaqueUids: non-32-hex uids present in an already-synced document — left "
            "untouched (re-uiding would orphan the server copies); pushes of the affected rows will be refused "
            "by the server rules.");
      }
      return 0;
    }
    const qint64 count =
        db.runInTransaction<qint64>(connection, [&db](TransactionContext& tx) { return reUid(db, tx); });
    if (count > 0) {
      qCInfo(lcUidRepairs).noquote()
          << QStringLiteral(
                 "AppDatabase.repairNonOpaqueUids: re-uided %1 row(s) with non-opaque (non-32-hex) uids in "
                 "a never-synced document.")
                 .arg(count);
    }
    return count;
  });
}

SplitSignCorrectionRefused::SplitSignCorrectionRefused()
    : Error("a split line correction may only flip the sign of a category line as it was read") {}

QFuture<void> applySplitSignCorrection(AppDatabase& db, std::vector<SplitLineFix> fixes) {
  if (fixes.empty()) return QtFuture::makeReadyFuture();
  return db.transaction<void>([&db, fixes = std::move(fixes)](TransactionContext& tx) {
    Connection& connection = tx.connection();
    Statement read =
        connection.prepare("SELECT transaction_id, transfer_account_id, amount FROM transaction_splits WHERE id = ?1");
    std::vector<qint64> touched;
    for (const SplitLineFix& fix : fixes) {
      read.bind(1, fix.splitId);
      if (!read.step()) throw SplitSignCorrectionRefused();
      const qint64 transactionId = read.row().integer(0);
      const bool isTransferLine = !read.row().isNull(1);
      const std::optional<Decimal> stored = Decimal::parse(read.row().text(2));
      read.reset();
      // The line changed since it was read, or the fix would change more
      // than the sign of a category line.
      if (isTransferLine || !stored.has_value() || *stored != fix.amountAsRead ||
          stored->abs() != fix.correctedAmount.abs()) {
        throw SplitSignCorrectionRefused();
      }
      (void)db.transactionSplits().update(
          connection,
          TransactionSplitsCompanion{.amount = fix.correctedAmount,
                                     .updatedAt = std::optional<QDateTime>(db.clientDefaults().now())},
          u"id = ?", {SqlValue(fix.splitId)});
      if (std::find(touched.begin(), touched.end(), transactionId) == touched.end()) touched.push_back(transactionId);
    }
    touchTransactions(db, tx, touched);
  });
}

}  // namespace pv
