#include "database/connection.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "database/database_error.h"
#include "core/error.h"
#include "database/statement.h"

namespace pv {
namespace {

[[noreturn]] void throwFor(sqlite3* db, int code, ErrorDetail detail) {
  std::rethrow_exception(databaseFailure(db, code, detail == ErrorDetail::full));
}

}  // namespace

Connection Connection::open(const QString& path, OpenMode mode) {
  int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;  // one owning thread
  switch (mode) {
    case OpenMode::readWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::readWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::readOnly: flags |= SQLITE_OPEN_READONLY; break;
  }
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    const std::exception_ptr failure = databaseFailure(db, rc, true);
    sqlite3_close(db);
    std::rethrow_exception(failure);
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), writtenTables_(std::exchange(other.writtenTables_, {})) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    writtenTables_ = std::exchange(other.writtenTables_, {});
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::noteWritten(const QString& table) { writtenTables_.insert(table); }

Statement Connection::prepare(std::string_view sqlUtf8, ErrorDetail detail) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sqlUtf8.data(), static_cast<int>(sqlUtf8.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) throwFor(db_, rc, detail);
  if (stmt == nullptr) throw ArgumentError("sql", "holds no statement");
  return Statement(db_, stmt, detail);
}

Statement Connection::prepare(QStringView sql, ErrorDetail detail) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare16_v2(db_, sql.utf16(), static_cast<int>(sql.size() * 2), &stmt, nullptr);
  if (rc != SQLITE_OK) throwFor(db_, rc, detail);
  if (stmt == nullptr) throw ArgumentError("sql", "holds no statement");
  return Statement(db_, stmt, detail);
}

void Connection::execute(std::string_view sqlUtf8, ErrorDetail detail) {
  // sqlite3_exec needs a terminated text.
  const std::string text(sqlUtf8);
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throwFor(db_, rc, detail);
}

void Connection::execute(QStringView sql, ErrorDetail detail) {
  const QByteArray utf8 = sql.toUtf8();
  execute(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), detail);
}

qint64 Connection::lastInsertRowId() const noexcept { return sqlite3_last_insert_rowid(db_); }

qint64 Connection::changes() const noexcept { return sqlite3_changes64(db_); }

bool Connection::inTransaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace pv
