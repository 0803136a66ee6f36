// The hardening applied to every SQLite connection the application opens on
// a document file, the key statement of an encrypted document and the
// schema-version probe. Each function works on the calling thread's own
// connection; none keeps it.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class Connection;
class DocumentKey;

// Turns off trusted schema, turns on cell size checks and the defensive
// option, then refuses (StateError) a connection that maps files into memory.
void applyUntrustedFilePrecautions(Connection& connection);

// "PRAGMA mmap_size;": the integer of its first row, or none.
[[nodiscard]] std::optional<qint64> readMmapSize(Connection& connection);

// Runs the key statement; a failure reports the result code alone and the
// statement text is wiped afterwards.
void executeKeyStatement(Connection& connection, const DocumentKey& key);

// The `user_version` of the file at `path`: none for a missing or empty file
// or when the pragma gives no integer. Opens its own short-lived connection,
// closed before returning; failures (wrong key, not a database) throw after
// the connection is closed.
[[nodiscard]] std::optional<int> onDiskSchemaVersion(const QString& path, const DocumentKey* key);

}  // namespace pv
