#include "database/engine/database_error.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace pv {
namespace {

constexpr const char* kEncryptedMark = "pv.encrypted";

std::string describe(int code, const std::string& message) {
  std::string text = message.empty() ? std::string(sqlite3_errstr(code)) : message;
  return text + " (SQLite error " + std::to_string(code) + ")";
}

const char* sentenceFor(DocumentDamagedError::Kind kind) {
  switch (kind) {
    case DocumentDamagedError::Kind::damagedPage:
      return "The document is damaged: part of its file can no longer be read.";
    case DocumentDamagedError::Kind::notADocument:
      return "The file is not a Loftdesk document, or it is damaged beyond reading.";
    case DocumentDamagedError::Kind::wrongKeyOrNotADocument:
      return "The document cannot be read: either its key is wrong, or the file is not a Loftdesk document "
             "or is damaged.";
  }
  return "";
}

std::string readOnlySentence(DocumentReadOnlyError::What what, const QString& path) {
  const std::string quoted = "\"" + path.toStdString() + "\"";
  if (what == DocumentReadOnlyError::What::file) {
    return "The document file " + quoted + " is read-only, so it cannot be opened for editing.";
  }
  return "The folder " + quoted + " that holds the document is read-only, so the document cannot be opened for "
         "editing.";
}

}  // namespace

DatabaseError::DatabaseError(int extendedCode, std::string message)
    : Error(describe(extendedCode, message)), extendedCode_(extendedCode), message_(std::move(message)) {}

DatabaseError::DatabaseError(int extendedCode, std::string message, const std::string& text)
    : Error(text), extendedCode_(extendedCode), message_(std::move(message)) {}

DocumentMovedError::DocumentMovedError(int extendedCode)
    : DatabaseError(extendedCode, std::string(),
                    "The document file was moved or deleted while it was open, so this change was not saved; "
                    "what is open can still be saved as a copy.") {}

DocumentDamagedError::DocumentDamagedError(Kind kind, int extendedCode, std::string message)
    : DatabaseError(extendedCode, std::move(message), sentenceFor(kind)), kind_(kind) {}

DocumentReadOnlyError::DocumentReadOnlyError(What what, const QString& path)
    : StateError(readOnlySentence(what, path)), readOnly_(what) {}

DocumentNotAFileError::DocumentNotAFileError(const QString& path)
    : StateError("\"" + path.toStdString() + "\" is a folder, not a document file, so it cannot be opened.") {}

void noteEncryptedConnection(sqlite3* db) noexcept {
  // Any non-null pointer marks it; the name is the flag.
  sqlite3_set_clientdata(db, kEncryptedMark, db, nullptr);
}

std::exception_ptr databaseFailure(sqlite3* db, int code, bool withMessage) {
  const int reported = db != nullptr ? sqlite3_extended_errcode(db) : code;
  const int extended = reported != 0 ? reported : code;
  const char* sqliteText = db != nullptr ? sqlite3_errmsg(db) : nullptr;
  std::string message = withMessage && sqliteText != nullptr ? std::string(sqliteText) : std::string();
  const bool encrypted = db != nullptr && sqlite3_get_clientdata(db, kEncryptedMark) != nullptr;
  using Kind = DocumentDamagedError::Kind;
  switch (extended & 0xff) {
    case SQLITE_CONSTRAINT:
      // The only commit hook is the document connection's has-moved check.
      if (extended == SQLITE_CONSTRAINT_COMMITHOOK) return std::make_exception_ptr(DocumentMovedError(extended));
      break;
    case SQLITE_FULL:
      return std::make_exception_ptr(DocumentDiskFullError(extended, std::move(message)));
    case SQLITE_IOERR: {
      // A journal or shared-memory file that cannot grow is reported as an
      // I/O error; the system's own error says whether the disk is full.
      const int system = db != nullptr ? sqlite3_system_errno(db) : 0;
      if (system == ENOSPC || system == EDQUOT) {
        return std::make_exception_ptr(DocumentDiskFullError(extended, std::move(message)));
      }
      break;
    }
    case SQLITE_CORRUPT:
      return std::make_exception_ptr(DocumentDamagedError(Kind::damagedPage, extended, std::move(message)));
    case SQLITE_NOTADB:
      return std::make_exception_ptr(DocumentDamagedError(
          encrypted ? Kind::wrongKeyOrNotADocument : Kind::notADocument, extended, std::move(message)));
    case SQLITE_ERROR:
      // A page that fails SQLCipher's check leaves the bare result code with
      // no message of its own; every SQL fault names what went wrong.
      if (encrypted && sqliteText != nullptr && std::strcmp(sqliteText, sqlite3_errstr(SQLITE_ERROR)) == 0) {
        return std::make_exception_ptr(DocumentDamagedError(Kind::damagedPage, extended, std::move(message)));
      }
      break;
    default:
      break;
  }
  return std::make_exception_ptr(DatabaseError(extended, std::move(message)));
}

}  // namespace pv
