#include "cloud/testing/canonical_dump.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <map>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/syncable_tables.h"

namespace pv {
namespace {

// Column to its parent table.
std::map<QString, QString> referencesOf(Connection& connection, const QString& table) {
  std::map<QString, QString> references;
  Statement list =
      connection.prepare(QStringLiteral("SELECT \"from\", \"table\" FROM pragma_foreign_key_list('%1')").arg(table));
  while (list.step()) references[list.row().text(0)] = list.row().text(1);
  return references;
}

QString textOf(const SqlValue& value) {
  if (isSqlNull(value)) return QStringLiteral("null");
  if (const auto* text = std::get_if<QString>(&value)) return u'"' + *text + u'"';
  return describeSqlValue(value);
}

// A referenced row as its uid (currencies by code); "?<id>" for a parent
// without one, so that a dangling reference still shows.
QString parentOf(Connection& connection, const QString& parentTable, const SqlValue& id) {
  if (isSqlNull(id)) return QStringLiteral("null");
  const QString column =
      parentTable == QLatin1StringView("currencies") ? QStringLiteral("code") : QStringLiteral("uid");
  Statement read =
      connection.prepare(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE id = ?").arg(column, parentTable));
  read.bindAll(std::vector<SqlValue>{id});
  if (!read.step() || read.row().isNull(0)) return u'?' + describeSqlValue(id);
  return u'@' + read.row().text(0);
}

using Columns = std::map<QString, QString>;

QString joined(const Columns& columns) {
  QStringList parts;
  for (const auto& [name, text] : columns) parts << name + u'=' + text;
  return parts.join(u' ');
}

// Every row of `table` chosen by `where` (bound to `arguments`), each as its
// columns but `id` and the excluded ones, references turned into uids.
std::vector<Columns> rowsOf(Connection& connection, const QString& table, const QString& where,
                            const std::vector<SqlValue>& arguments, const QStringList& excluded) {
  const std::map<QString, QString> references = referencesOf(connection, table);
  Statement rows = connection.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE %2").arg(table, where));
  rows.bindAll(arguments);
  std::vector<Columns> out;
  while (rows.step()) {
    const ResultRow row = rows.row();
    Columns columns;
    for (int i = 0; i < rows.columnCount(); ++i) {
      const QString name = rows.columnName(i);
      if (name == QLatin1StringView("id") || excluded.contains(name)) continue;
      const auto reference = references.find(name);
      columns[name] =
          reference == references.end() ? textOf(row.value(i)) : parentOf(connection, reference->second, row.value(i));
    }
    out.push_back(std::move(columns));
  }
  return out;
}

std::string dumpIn(TransactionContext& tx) {
  Connection& connection = tx.connection();
  QStringList lines;
  for (const SyncableTable& syncable : syncableRecordTypeToTable()) {
    const QString table = QString::fromLatin1(syncable.table.data(), static_cast<qsizetype>(syncable.table.size()));
    Statement ids =
        connection.prepare(QStringLiteral("SELECT id, uid FROM \"%1\" WHERE uid IS NOT NULL ORDER BY uid").arg(table));
    while (ids.step()) {
      const SqlValue id = ids.row().value(0);
      const QString uid = ids.row().text(1);
      const Columns row = rowsOf(connection, table, QStringLiteral("id = ?"), {id}, {}).at(0);
      // A deletion that reaches a device that never had the row leaves no
      // row there: deleted rows are left out.
      if (const auto deleted = row.find(QStringLiteral("deleted_at"));
          deleted != row.end() && deleted->second != QLatin1StringView("null")) {
        continue;
      }
      lines << table + u' ' + uid + u' ' + joined(row);
      if (table != QLatin1StringView("transactions")) continue;
      // Lines and links have no identity of their own on the wire.
      QStringList children;
      for (const Columns& line : rowsOf(connection, QStringLiteral("transaction_splits"),
                                        QStringLiteral("transaction_id = ?"), {id}, {QStringLiteral("uid")})) {
        children << QStringLiteral("  line ") + joined(line);
      }
      QStringList tags;
      for (const Columns& tag :
           rowsOf(connection, QStringLiteral("transaction_tags"), QStringLiteral("transaction_id = ?"), {id},
                  {QStringLiteral("uid"), QStringLiteral("updated_at")})) {
        tags << QStringLiteral("  tag ") + joined(tag);
      }
      std::sort(children.begin(), children.end());
      std::sort(tags.begin(), tags.end());
      lines << children << tags;
    }
  }
  return (lines.join(u'\n') + u'\n').toStdString();
}

}  // namespace

QFuture<std::string> canonicalDump(AppDatabase& db) {
  return db.transaction<std::string>([](TransactionContext& tx) { return dumpIn(tx); });
}

}  // namespace pv
