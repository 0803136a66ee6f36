#include "database/engine/untrusted_file_precautions.h"

#include <sqlite3.h>

#include <QFileInfo>

#include "database/engine/connection.h"
#include "database/engine/document_key.h"
#include "database/engine/result_row.h"
#include "database/engine/state_error.h"
#include "database/engine/statement.h"
#include "database/engine/database_error.h"
#include "database/engine/document_connection.h"

namespace pv {

void applyUntrustedFilePrecautions(Connection& connection) {
  connection.execute("PRAGMA trusted_schema=OFF;");
  connection.execute("PRAGMA cell_size_check=ON;");
  int applied = 0;
  const int rc = sqlite3_db_config(connection.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, &applied);
  if (rc != SQLITE_OK || applied != 1) throw StateError("SQLite refused the defensive option for a document file.");
  // The build must not map document files into memory; the hardening only
  // checks this and sets no size of its own.
  const std::optional<qint64> mmapSize = readMmapSize(connection);
  if (mmapSize.has_value() && *mmapSize != 0) {
    throw StateError("SQLite mmap_size reads " + std::to_string(*mmapSize) +
                     ", not 0: this build maps database files into memory, which Loftdesk does not allow for a "
                     "document file.");
  }
}

std::optional<qint64> readMmapSize(Connection& connection) {
  Statement statement = connection.prepare("PRAGMA mmap_size;");
  if (!statement.step() || statement.columnCount() < 1) return std::nullopt;
  const ResultRow row = statement.row();
  if (row.type(0) != SqlType::integer) return std::nullopt;
  return row.integer(0);
}

void executeKeyStatement(Connection& connection, const DocumentKey& key) {
  const std::unique_ptr<WipedText> statement = key.keyStatement();
  connection.execute(statement->text(), ErrorDetail::codeOnly);
  noteEncryptedConnection(connection.handle());
}

std::optional<int> onDiskSchemaVersion(const QString& path, const DocumentKey* key) {
  const QFileInfo file(path);
  if (!file.exists() || file.size() == 0) return std::nullopt;
  // The connection closes when it leaves this scope, also when a step throws.
  Connection connection = Connection::open(path, Connection::OpenMode::readWrite);
  // A brief lock elsewhere must not cost the backup.
  sqlite3_busy_timeout(connection.handle(), kDocumentBusyTimeoutMs);
  if (key != nullptr) executeKeyStatement(connection, *key);
  applyUntrustedFilePrecautions(connection);
  Statement statement = connection.prepare("PRAGMA user_version");
  if (!statement.step()) return std::nullopt;
  const ResultRow row = statement.row();
  const int column = row.indexOf(u"user_version");
  if (column < 0 || row.type(column) != SqlType::integer) return std::nullopt;
  return static_cast<int>(row.integer(column));
}

}  // namespace pv
