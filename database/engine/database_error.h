// A failure reported by SQLite: its extended result code and its message.
// Never carries statement text, which may hold a key. The faults of a
// document file itself (moved away, damaged, read-only) have types of their
// own whose text is the one sentence a user is shown.
#pragma once

#include <exception>
#include <string>

#include <QString>

#include "core/error.h"
#include "core/outside_errors.h"
#include "database/engine/state_error.h"

struct sqlite3;

namespace pv {

class DatabaseError : public Error {
 public:
  // `message` is SQLite's own (sqlite3_errmsg); empty when withheld.
  DatabaseError(int extendedCode, std::string message);

  [[nodiscard]] int extendedCode() const noexcept { return extendedCode_; }
  // SQLITE_CONSTRAINT for every constraint failure, and so on.
  [[nodiscard]] int primaryCode() const noexcept { return extendedCode_ & 0xff; }
  [[nodiscard]] const std::string& sqliteMessage() const noexcept { return message_; }

 protected:
  DatabaseError(int extendedCode, std::string message, const std::string& text);

 private:
  int extendedCode_;
  std::string message_;
};

// A write refused because the document file was renamed or deleted while it
// was open: committing it would have gone to a file nobody opens again.
// What the connection holds stays readable.
class DocumentMovedError : public DatabaseError {
 public:
  explicit DocumentMovedError(int extendedCode);
};

// The file cannot be read as a document. SQLCipher cannot tell a wrong key
// from a file that is not a document, so for an encrypted document those
// two share one kind.
class DocumentDamagedError : public DatabaseError {
 public:
  enum class Kind { damagedPage, notADocument, wrongKeyOrNotADocument };
  DocumentDamagedError(Kind kind, int extendedCode, std::string message);

  [[nodiscard]] Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

// A write that found no room left on the disk that holds the file.
class DocumentDiskFullError : public DatabaseError, public DiskFullFailure {
 public:
  DocumentDiskFullError(int extendedCode, std::string message) : DatabaseError(extendedCode, std::move(message)) {}
};

// The open refused before anything was written or created beside the file.
class DocumentReadOnlyError : public StateError {
 public:
  enum class What { file, folder };
  DocumentReadOnlyError(What what, const QString& path);

  [[nodiscard]] What readOnly() const noexcept { return readOnly_; }

 private:
  What readOnly_;
};

// Something other than a file, such as a folder, stands where the document should be.
class DocumentNotAFileError : public StateError {
 public:
  explicit DocumentNotAFileError(const QString& path);
};

// Marks a connection as keyed, so that its failures read as those of an
// encrypted document.
void noteEncryptedConnection(sqlite3* db) noexcept;

// The typed failure for result code `code` of `db`, with SQLite's message
// unless `withMessage` is false.
[[nodiscard]] std::exception_ptr databaseFailure(sqlite3* db, int code, bool withMessage);

}  // namespace pv
