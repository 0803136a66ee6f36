#include "database/engine/document_connection.h"

#include "database/engine/connection.h"
#include "database/engine/untrusted_file_precautions.h"

namespace pv {
namespace {

// SQLite's default page cache (2 MiB) is outgrown by the random uid index of
// a large ledger, after which every insert reads pages back from the file
// (through the cipher). Pages are allocated only as they are used, so a
// small document pays nothing; the cap keeps a million-transaction document
// at about this much per connection.
constexpr int kPageCacheKiB = 64 * 1024;

}  // namespace

Connection openDocumentConnection(const QString& path, const DocumentKey* key) {
  Connection connection = Connection::open(path, Connection::OpenMode::readWriteCreate);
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
  return connection;
}

}  // namespace pv
