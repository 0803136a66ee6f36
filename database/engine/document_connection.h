// Opens the connection through which a document's worker reads and writes
// the file: key statement (encrypted documents), hardening, journal mode.
#pragma once

#include <QString>

namespace pv {

class Connection;
class DocumentKey;

// Creates the file when missing. `key` is null for a plain document. Throws
// DatabaseError or StateError; neither carries the key statement.
[[nodiscard]] Connection openDocumentConnection(const QString& path, const DocumentKey* key);

}  // namespace pv
