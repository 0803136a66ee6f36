#include "database/engine/document_connection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"

namespace pv {
namespace {

// SQLite's default page cache (2 MiB) is outgrown by the random uid index of
// a large ledger, after which every insert reads pages back from the file
// (through the cipher). Pages are allocated only as they are used, so a
// small document pays nothing; the cap keeps a million-transaction document
// at about this much per connection.
constexpr int kPageCacheKiB = 64 * 1024;

bool hasMoved(sqlite3* db) {
  int moved = 0;
  return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

// Commit hook: a non-zero answer turns the commit into a rollback. Only
// writes to the document itself are refused, so a copy made through the
// connection (VACUUM INTO, an attached export) still works.
int refuseCommitAfterMove(void* db) {
  auto* handle = static_cast<sqlite3*>(db);
  return sqlite3_txn_state(handle, "main") == SQLITE_TXN_WRITE && hasMoved(handle) ? 1 : 0;
}

bool isReadOnly(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat status {};
  if (::stat(native.constData(), &status) != 0) return false;  // missing: the open reports it
  // access() also answers a read-only file system, for every user.
  if (::access(native.constData(), W_OK) != 0) return true;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void refuseReadOnlyDocument(const QString& path) {
  const QFileInfo file(path);
  if (file.exists() && !file.isFile()) throw DocumentNotAFileError(file.absoluteFilePath());
  if (file.exists() && isReadOnly(file.absoluteFilePath())) {
    throw DocumentReadOnlyError(DocumentReadOnlyError::What::file, file.absoluteFilePath());
  }
  // SQLite makes its -wal and -shm files beside the document.
  if (isReadOnly(file.absolutePath())) throw DocumentReadOnlyError(DocumentReadOnlyError::What::folder, file.absolutePath());
}

Connection openDocumentConnection(const QString& path, const DocumentKey* key) {
  Connection connection = Connection::open(path, Connection::OpenMode::readWriteCreate);
  sqlite3_busy_timeout(connection.handle(), kDocumentBusyTimeoutMs);
  // The key goes first: SQLCipher reads nothing of the file before it.
  if (key != nullptr) executeKeyStatement(connection, *key);
  applyUntrustedFilePrecautions(connection);
  // Every document runs in write-ahead-log mode: readers on the backup copy,
  // the document lock and the doctor's connections do not block the worker's
  // writes, a crash leaves the last committed transaction intact, and the
  // sync and backup paths checkpoint the log before copying the file. This
  // is also the first statement that reads the file, so a wrong key fails here.
  connection.execute("PRAGMA journal_mode=WAL;");
  connection.execute(QStringLiteral("PRAGMA cache_size = -%1;").arg(kPageCacheKiB));
  sqlite3_commit_hook(connection.handle(), &refuseCommitAfterMove, connection.handle());
  return connection;
}

void settleMovedDocument(Connection& connection) noexcept {
  sqlite3* db = connection.handle();
  if (db == nullptr || !hasMoved(db)) return;
  try {
    // The descriptor still reaches the moved file: the log's commits belong
    // there. A reader elsewhere may hold part of the log back; it then stays.
    Statement checkpoint = connection.prepare("PRAGMA wal_checkpoint(TRUNCATE);");
    if (!checkpoint.step() || checkpoint.row().integer(0) != 0) return;
  } catch (...) {
    return;
  }
  const QString oldPath = QString::fromUtf8(sqlite3_db_filename(db, "main"));
  // Something new at the old path may be using side files of that name.
  if (oldPath.isEmpty() || QFileInfo::exists(oldPath)) return;
  QFile::remove(oldPath + QStringLiteral("-wal"));
  QFile::remove(oldPath + QStringLiteral("-shm"));
}

}  // namespace pv
