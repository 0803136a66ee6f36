// What a document's stored schema holds, asked of the connection before a
// migration step or repair acts. Worker thread only; failures of the
// statements throw DatabaseError. Table and column names passed here are
// fixed in the program, never taken from outside input.
#pragma once

#include <QString>
#include <QStringView>

namespace pv {

class Connection;

// A table (not a view or an index) of that name exists.
[[nodiscard]] bool tableExists(Connection& connection, QStringView table);
// The table has the column; false for a missing table.
[[nodiscard]] bool columnExists(Connection& connection, QStringView table, QStringView column);
// transaction_attachments.transaction_id is declared NOT NULL, as documents
// before the capture columns had it.
[[nodiscard]] bool columnNotNull(Connection& connection);

// PRAGMA user_version.
[[nodiscard]] int storedSchemaVersion(Connection& connection);

}  // namespace pv
