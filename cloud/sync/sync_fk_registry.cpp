#include "cloud/sync/sync_fk_registry.h"

#include <QStringList>

#include <set>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/syncable_tables.h"

namespace pv {
namespace {

const QString kCacheName = QStringLiteral("syncFkRegistry");

}  // namespace

QString toString(FkKind kind) {
  switch (kind) {
    case FkKind::uid:
      return QStringLiteral("FkKind.uid");
    case FkKind::currency:
      return QStringLiteral("FkKind.currency");
    case FkKind::unsupported:
      return QStringLiteral("FkKind.unsupported");
  }
  return {};
}

QString FkColumn::toString() const {
  QString text = QStringLiteral("FkColumn(") + column + QStringLiteral(" -> ") + parentTable + QStringLiteral(", ") +
                 pv::toString(kind);
  if (notNull) text += QStringLiteral(", NOT NULL");
  return text + u')';
}

SyncFkRegistry deriveSyncFkRegistry(Connection& connection) {
  SyncFkRegistry registry;
  for (const SyncableTable& synced : syncableRecordTypeToTable()) {
    // The table names are the compiled-in constants, never outside input.
    const QString table = QString::fromUtf8(synced.table.data(), static_cast<qsizetype>(synced.table.size()));
    std::set<QString> notNullColumns;
    {
      Statement columns = connection.prepare(QStringLiteral("SELECT name, \"notnull\" AS nn FROM pragma_table_info('") +
                                             table + QStringLiteral("')"));
      while (columns.step()) {
        const ResultRow row = columns.row();
        if (row.integer(1) != 0) notNullColumns.insert(row.text(0));
      }
    }
    std::vector<FkColumn>& columns = registry[table];
    Statement keys = connection.prepare(
        QStringLiteral("SELECT \"table\" AS parent, \"from\" AS col, \"to\" AS target FROM pragma_foreign_key_list('") +
        table + QStringLiteral("')"));
    while (keys.step()) {
      const ResultRow row = keys.row();
      FkColumn column;
      column.parentTable = row.text(0);
      column.column = row.text(1);
      column.notNull = notNullColumns.contains(column.column);
      if (isSyncableTable(column.parentTable.toStdString())) {
        column.kind = FkKind::uid;
      } else if (column.parentTable == QLatin1String("currencies")) {
        column.kind = FkKind::currency;
      }
      columns.push_back(std::move(column));
    }
  }
  return registry;
}

std::shared_ptr<const SyncFkRegistry> syncFkRegistry(AppDatabase& db, Connection& connection) {
  if (auto cached = db.derivedValues().find(kCacheName)) return std::static_pointer_cast<const SyncFkRegistry>(cached);
  auto registry = std::make_shared<const SyncFkRegistry>(deriveSyncFkRegistry(connection));
  QStringList unsupported;
  for (const SyncableTable& synced : syncableRecordTypeToTable()) {
    const QString table = QString::fromUtf8(synced.table.data(), static_cast<qsizetype>(synced.table.size()));
    for (const FkColumn& column : registry->at(table)) {
      if (column.kind == FkKind::unsupported) unsupported << table + u'.' + column.column;
    }
  }
  if (!unsupported.isEmpty()) {
    throw SyncFkRegistryError(
        ("The sync wire has no rule for foreign key(s) " + unsupported.join(QStringLiteral(", ")) +
         ": their parent table is neither syncable nor currencies. Give the parent a uid and make it syncable, or add "
         "the rule in sync_fk_registry.")
            .toStdString());
  }
  db.derivedValues().put(kCacheName, registry);
  return registry;
}

}  // namespace pv
