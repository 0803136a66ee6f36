#include "documents/encryption/encrypted_export.h"

#include <sodium.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QFileInfo>

#include <memory>
#include <string>

#include "core/outside_errors.h"
#include "database/engine/connection.h"
#include "database/engine/database_error.h"
#include "database/engine/document_connection.h"
#include "database/engine/document_key.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "core/crypto/secret_bytes.h"

namespace pv {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// SQLCipher's raw-key text, x'<64 hex digits>', in a buffer wiped when it goes.
std::unique_ptr<WipedText> rawKeyText(const SecretBytes& key) {
  auto text = std::make_unique<WipedText>(4 + 2 * key.size());
  text->text().append("x'");
  for (const unsigned char byte : key.span()) {
    text->text().push_back(kDigits[byte >> 4]);
    text->text().push_back(kDigits[byte & 0x0f]);
  }
  text->text().push_back('\'');
  return text;
}

std::shared_ptr<const DocumentKey> documentKeyOf(const SecretBytes& key) {
  QByteArray raw(reinterpret_cast<const char*>(key.data()), static_cast<qsizetype>(key.size()));
  struct Wipe {
    QByteArray& bytes;
    ~Wipe() { sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size())); }
  } wipe{raw};
  return DocumentKey::fromRaw(raw);
}

int userVersionOf(Connection& connection) {
  Statement statement = connection.prepare("PRAGMA user_version;");
  if (!statement.step()) return 0;
  return static_cast<int>(statement.row().integer(0));
}

void attachEncrypted(Connection& connection, const QString& encryptedPath, const SecretBytes& key) {
  const std::unique_ptr<WipedText> keyText = rawKeyText(key);
  // SQLCipher reads the KEY expression like the key pragma's text, so the
  // raw-key form binds as it stands; neither value is ever part of the SQL.
  Statement attach = connection.prepare("ATTACH DATABASE ?1 AS encrypted KEY ?2;", ErrorDetail::codeOnly);
  attach.bind(1, SqlValue(encryptedPath));
  if (const int rc = sqlite3_bind_text(attach.handle(), 2, keyText->text().data(),
                                       static_cast<int>(keyText->text().size()), SQLITE_STATIC);
      rc != SQLITE_OK) {
    throw DatabaseError(rc, "binding the key of the encrypted copy failed");
  }
  attach.run();
  // The statement is finalised here, before the key text is wiped.
}

}  // namespace

void exportEncryptedCopy(const QString& plainPath, const QString& encryptedPath, const SecretBytes& key) {
  // An attached database opens with the main one's flags, so the main one is
  // opened with create; a missing document must not become an empty one.
  if (!QFileInfo(plainPath).isFile()) throw FileSystemException("the document to encrypt is missing", plainPath);
  // The connection closes when it leaves this scope, also when a step throws.
  Connection connection = Connection::open(plainPath, Connection::OpenMode::readWriteCreate);
  sqlite3_busy_timeout(connection.handle(), kDocumentBusyTimeoutMs);
  applyUntrustedFilePrecautions(connection);
  const int userVersion = userVersionOf(connection);
  attachEncrypted(connection, encryptedPath, key);
  try {
    connection.execute("SELECT sqlcipher_export('encrypted');");
    connection.execute("PRAGMA encrypted.user_version = " + std::to_string(userVersion) + ";");
  } catch (...) {
    try {
      connection.execute("DETACH DATABASE encrypted;");
    } catch (...) {
      // The export's own failure is the one to report.
    }
    throw;
  }
  connection.execute("DETACH DATABASE encrypted;");
}

void sanityOpenEncrypted(const QString& encryptedPath, const SecretBytes& key) {
  Connection connection = Connection::open(encryptedPath, Connection::OpenMode::readWrite);
  executeKeyStatement(connection, *documentKeyOf(key));
  applyUntrustedFilePrecautions(connection);
  Statement count = connection.prepare("SELECT count(*) FROM sqlite_master;");
  (void)count.step();
}

}  // namespace pv
