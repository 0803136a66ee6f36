#include "database/engine/schema_inspection.h"

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {

bool tableExists(Connection& connection, QStringView table) {
  Statement statement = connection.prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name = ?");
  statement.bind(1, table.toString());
  return statement.step();
}

bool columnExists(Connection& connection, QStringView table, QStringView column) {
  Statement statement = connection.prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
  statement.bind(1, table.toString()).bind(2, column.toString());
  return statement.step();
}

bool columnNotNull(Connection& connection) {
  Statement statement = connection.prepare(
      "SELECT 1 FROM pragma_table_info('transaction_attachments') WHERE name = ? AND \"notnull\" = 1");
  statement.bind(1, QStringLiteral("transaction_id"));
  return statement.step();
}

int storedSchemaVersion(Connection& connection) {
  Statement statement = connection.prepare("PRAGMA user_version");
  if (!statement.step()) return 0;
  return static_cast<int>(statement.row().integer(0));
}

}  // namespace pv
