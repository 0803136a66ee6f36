#include "database/migration/table_rebuild.h"

#include <QStringList>

#include <string>

#include "database/engine/column.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/schema_inspection.h"
#include "database/engine/statement.h"
#include "database/schema/table.h"

namespace pv {
namespace {

using internal::quotedIdentifier;

QStringList storedIndexesAndTriggers(Connection& connection, const QString& table) {
  // Automatic indexes of keys have no SQL: the new table makes its own.
  Statement statement = connection.prepare(
      "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger') AND sql IS NOT NULL "
      "ORDER BY rowid");
  statement.bind(1, table);
  QStringList sql;
  while (statement.step()) sql << statement.row().text(0);
  return sql;
}

}  // namespace

QString rebuildCopyName(const TableBase& table) { return QStringLiteral("tmp_for_copy_") + table.sqlName(); }

void settleInterruptedRebuild(Connection& connection, const TableBase& table) {
  const QString copy = rebuildCopyName(table);
  if (!tableExists(connection, copy)) return;
  if (tableExists(connection, table.sqlName())) {
    connection.execute(QStringLiteral("DROP TABLE ") + quotedIdentifier(copy));
  } else {
    connection.execute(QStringLiteral("ALTER TABLE ") + quotedIdentifier(copy) + QStringLiteral(" RENAME TO ") +
                       quotedIdentifier(table.sqlName()));
  }
}

void rebuildTable(Connection& connection, const TableBase& table) {
  settleInterruptedRebuild(connection, table);
  const QString name = table.sqlName();
  const QString copy = rebuildCopyName(table);
  const QStringList recreate = storedIndexesAndTriggers(connection, name);

  const std::string copyName = copy.toStdString();
  TableSpec copySpec = table.spec();
  copySpec.sqlName = copyName;
  connection.execute(createTableStatement(copySpec));

  QStringList shared;
  for (const Column& column : table.columns()) {
    const QString columnName = QString::fromLatin1(column.sqlName.data(), static_cast<qsizetype>(column.sqlName.size()));
    if (columnExists(connection, name, columnName)) shared << quotedIdentifier(columnName);
  }
  const QString columns = shared.join(QStringLiteral(", "));
  connection.execute(QStringLiteral("INSERT INTO ") + quotedIdentifier(copy) + QStringLiteral(" (") + columns +
                     QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM ") + quotedIdentifier(name));
  connection.execute(QStringLiteral("DROP TABLE ") + quotedIdentifier(name));
  connection.execute(QStringLiteral("ALTER TABLE ") + quotedIdentifier(copy) + QStringLiteral(" RENAME TO ") + quotedIdentifier(name));
  for (const QString& statement : recreate) connection.execute(statement);
}

}  // namespace pv
