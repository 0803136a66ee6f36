// Opens the connection through which a document's worker reads and writes
// the file: key statement (encrypted documents), hardening, journal mode,
// busy timeout and the refusal of commits to a file that has moved.
#pragma once

#include <QString>

namespace pv {

class Connection;
class DocumentKey;

// How long a statement waits for another connection's lock on the file
// (the document lock, a backup, another process) before failing busy.
inline constexpr int kDocumentBusyTimeoutMs = 5000;

// Throws DocumentReadOnlyError when the file at `path`, or the folder that
// holds it, is read-only; touches nothing. Read-only-ness is the file's (or
// folder's) own: no write permission for this process, a read-only file
// system, or no write bit for anyone (which a process that may write
// anything still honours). Throws DocumentNotAFileError when a folder or
// another non-file stands at `path`.
void refuseReadOnlyDocument(const QString& path);

// Creates the file when missing. `key` is null for a plain document. Throws
// DatabaseError or StateError; neither carries the key statement. Every
// write transaction then fails with DocumentMovedError, before it commits,
// once the file has been renamed or deleted.
[[nodiscard]] Connection openDocumentConnection(const QString& path, const DocumentKey* key);

// Before the worker closes the connection: when the file has moved, writes
// what the write-ahead log holds into the moved file and removes the side
// files left at the old path (SQLite leaves both for a moved file).
void settleMovedDocument(Connection& connection) noexcept;

}  // namespace pv
