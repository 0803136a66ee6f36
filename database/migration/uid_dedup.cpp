#include "database/migration/uid_dedup.h"

#include <QLoggingCategory>

#include <vector>

#include "database/database.h"
#include "database/engine/client_defaults.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/schema_inspection.h"
#include "database/engine/statement.h"
#include "database/schema/syncable_tables.h"

Q_LOGGING_CATEGORY(lcUidDedup, "pv.database.uidDedup")

namespace pv {
namespace {

struct Loser {
  qint64 rowid;
  QString uid;
};

std::vector<Loser> uidLosersOf(Connection& connection, const QString& table) {
  Statement select = connection.prepare(QStringLiteral("SELECT rowid AS rid, uid FROM ") + table +
                                        QStringLiteral(" WHERE uid IS NOT NULL AND rowid NOT IN (SELECT MIN(rowid) FROM ") +
                                        table + QStringLiteral(" WHERE uid IS NOT NULL GROUP BY uid) ORDER BY rowid"));
  std::vector<Loser> losers;
  while (select.step()) losers.push_back({select.row().integer(0), select.row().text(1)});
  return losers;
}

std::optional<qint64> attachmentTransactionId(Connection& connection, const QString& table, qint64 rowid) {
  Statement select =
      connection.prepare(QStringLiteral("SELECT transaction_id AS tid FROM ") + table + QStringLiteral(" WHERE rowid = ?"));
  select.bind(1, rowid);
  if (!select.step() || select.row().isNull(0)) return std::nullopt;
  return select.row().integer(0);
}

}  // namespace

QStringList syncableTableNames() {
  QStringList names;
  for (const SyncableTable& entry : syncableRecordTypeToTable()) {
    names << QString::fromLatin1(entry.table.data(), static_cast<qsizetype>(entry.table.size()));
  }
  return names;
}

QString uidIndexName(const QString& table) { return QStringLiteral("idx_") + table + QStringLiteral("_uid"); }

void createUidIndexes(Connection& connection, const UidIndexSelection& selection) {
  for (const QString& table : selection.tables) {
    if (selection.skip.contains(table)) continue;
    if (selection.only.has_value() && !selection.only->contains(table)) continue;
    if (!tableExists(connection, table)) continue;
    connection.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + uidIndexName(table) +
                       QStringLiteral(" ON ") + table + QStringLiteral("(uid) WHERE uid IS NOT NULL"));
  }
}

std::set<QString> dedupeUids(AppDatabase& database, TransactionContext& tx, const QStringList& tables,
                             bool neverTraveled) {
  Connection& connection = tx.connection();
  const bool pulled = !neverTraveled && database.documentHasPulled(connection);
  std::set<QString> skip;
  for (const QString& table : tables) {
    if (!tableExists(connection, table) || !columnExists(connection, table, QStringLiteral("uid"))) continue;
    const std::vector<Loser> losers = uidLosersOf(connection, table);
    if (losers.empty()) continue;
    if (pulled) {
      qCWarning(lcUidDedup).noquote()
          << QStringLiteral("AppDatabase v37: ") + table + QStringLiteral(" holds ") + QString::number(losers.size()) +
                 QStringLiteral(" row(s) sharing a uid in an already-synced document — left untouched (re-uiding "
                                "would orphan the server copies), and no UNIQUE uid index was created on ") +
                 table + QStringLiteral(".");
      skip.insert(table);
      continue;
    }
    QString tail;
    if (columnExists(connection, table, QStringLiteral("updated_at"))) {
      StampedRows everyRow;
      everyRow.everyRow = true;
      const QDateTime stamp = database.editStampFor(tx, table, everyRow);
      tail = QStringLiteral(", updated_at = ") + QString::number(stamp.toSecsSinceEpoch());
    }
    const bool attachments = table == QLatin1String("transaction_attachments");
    for (const Loser& loser : losers) {
      const QString uid = database.clientDefaults().newUid();
      const std::optional<qint64> transactionId =
          attachments ? attachmentTransactionId(connection, table, loser.rowid) : std::nullopt;
      Statement update = connection.prepare(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET uid = ?1") + tail +
                                            QStringLiteral(" WHERE rowid = ?2"));
      update.bind(1, uid).bind(2, loser.rowid).run();
      if (transactionId.has_value()) {
        Statement follow =
            connection.prepare("UPDATE transactions SET capture_uid = ?1 WHERE id = ?2 AND capture_uid = ?3");
        follow.bind(1, uid).bind(2, *transactionId).bind(3, loser.uid).run();
      }
    }
  }
  return skip;
}

}  // namespace pv
