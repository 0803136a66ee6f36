#include "database/engine/connection.h"

#include <sqlite3.h>

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "database/engine/database_error.h"
#include "database/engine/statement.h"
#include "database/engine/internal/statement_cache.h"

namespace pv {
namespace {

[[noreturn]] void throwFor(sqlite3* db, int code, ErrorDetail detail) {
  std::rethrow_exception(databaseFailure(db, code, detail == ErrorDetail::full));
}

// pv_opaque_uid(x): 1 when x reads as exactly 32 characters 0-9 or a-f, else
// 0; null for null. The same test as "length(x) = 32 AND NOT x GLOB
// '*[^0-9a-f]*'", an order of magnitude cheaper over a million rows.
void opaqueUid(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const unsigned char* text = sqlite3_value_text(argv[0]);
  const int bytes = sqlite3_value_bytes(argv[0]);
  bool opaque = text != nullptr && bytes == 32;
  for (int i = 0; opaque && i < bytes; ++i) {
    const unsigned char c = text[i];
    opaque = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  }
  sqlite3_result_int(context, opaque ? 1 : 0);
}

}  // namespace

struct Connection::RowLog {
  std::vector<WrittenRows> tables;

  static void written(void* log, int /*operation*/, const char* database, const char* table,
                      sqlite3_int64 rowid) noexcept {
    if (std::strcmp(database, "main") != 0) return;
    for (WrittenRows& followed : static_cast<RowLog*>(log)->tables) {
      if (followed.table != table) continue;
      if (followed.all) return;
      try {
        followed.ids.push_back(rowid);
        // A long write is folded now and then, so the log stays small.
        if (followed.ids.size() >= 2 * kMaxWrittenRows) fold(followed);
      } catch (...) {  // nothing may leave SQLite's callback: the rows count as unknown
        followed.all = true;
        followed.ids = {};
      }
      return;
    }
  }

  static void fold(WrittenRows& rows) {
    std::sort(rows.ids.begin(), rows.ids.end());
    rows.ids.erase(std::unique(rows.ids.begin(), rows.ids.end()), rows.ids.end());
    if (rows.ids.size() > kMaxWrittenRows) {
      rows.all = true;
      rows.ids = {};
    }
  }
};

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
  sqlite3_create_function_v2(db, "pv_opaque_uid", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                             &opaqueUid, nullptr, nullptr, nullptr);
  return Connection(db);
}

Connection::Connection(sqlite3* db) : db_(db) {
  try {
    cache_ = std::make_shared<StatementCache>(kStatementCacheCapacity);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      writtenTables_(std::exchange(other.writtenTables_, {})),
      rowLog_(std::move(other.rowLog_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    writtenTables_ = std::exchange(other.writtenTables_, {});
    rowLog_ = std::move(other.rowLog_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // Kept statements would hold the database open past close_v2.
  if (cache_ != nullptr) cache_->close();
  cache_.reset();
  // A statement still held keeps the database past close_v2; the log goes.
  if (db_ != nullptr && rowLog_ != nullptr) sqlite3_update_hook(db_, nullptr, nullptr);
  rowLog_.reset();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Connection::noteWritten(const QString& table) { writtenTables_.insert(table); }

void Connection::followRows(std::string_view table) {
  if (rowLog_ == nullptr) {
    rowLog_ = std::make_unique<RowLog>();
    sqlite3_update_hook(db_, &RowLog::written, rowLog_.get());
  }
  for (const WrittenRows& followed : rowLog_->tables) {
    if (followed.table == table) return;
  }
  rowLog_->tables.push_back(WrittenRows{std::string(table), false, {}});
}

std::vector<Connection::WrittenRows> Connection::takeWrittenRows() {
  std::vector<WrittenRows> taken;
  if (rowLog_ == nullptr) return taken;
  for (WrittenRows& followed : rowLog_->tables) {
    if (!followed.all && followed.ids.empty()) continue;
    RowLog::fold(followed);
    taken.push_back(WrittenRows{followed.table, followed.all, std::exchange(followed.ids, {})});
    followed.all = false;
  }
  return taken;
}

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

CachedStatement Connection::prepareCached(QStringView sql, ErrorDetail detail) {
  auto [entry, kept] = cache_ != nullptr ? cache_->take(sql, detail) : decltype(cache_->take(sql, detail)){};
  if (entry == nullptr) return CachedStatement(nullptr, nullptr, prepare(sql, detail));  // no cache: not kept
  if (kept) return CachedStatement(cache_, entry, *std::move(kept));
  try {
    return CachedStatement(cache_, entry, prepare(sql, detail));
  } catch (...) {
    cache_->abandon(*entry);
    throw;
  }
}

CachedStatement Connection::prepareCached(std::string_view sqlUtf8, ErrorDetail detail) {
  // Statement texts are ASCII as a rule: widened on the stack, they are
  // looked up without building a QString.
  QVarLengthArray<char16_t, 512> wide;
  for (const char c : sqlUtf8) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      const QString text = QString::fromUtf8(sqlUtf8.data(), static_cast<qsizetype>(sqlUtf8.size()));
      return prepareCached(QStringView(text), detail);
    }
    wide.push_back(static_cast<char16_t>(c));
  }
  return prepareCached(QStringView(wide.constData(), wide.size()), detail);
}

std::size_t Connection::cachedStatementCount() const noexcept { return cache_ != nullptr ? cache_->size() : 0; }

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

namespace {

// Of a scan: SQLite's own default, in KiB.
constexpr int kScanCacheKiB = 2 * 1024;

}  // namespace

ScanCacheScope::ScanCacheScope(Connection& connection) : connection_(connection) {
  Statement limit = connection.prepare(QStringLiteral("PRAGMA cache_size"));
  before_ = limit.step() ? limit.row().integer(0) : 0;
  connection.execute(QStringLiteral("PRAGMA cache_size = -%1").arg(kScanCacheKiB));
}

ScanCacheScope::~ScanCacheScope() {
  try {
    connection_.execute(QStringLiteral("PRAGMA cache_size = %1").arg(before_));
  } catch (...) {  // NOLINT(bugprone-empty-catch): the smaller cache only costs speed
  }
}

qint64 Connection::changes() const noexcept { return sqlite3_changes64(db_); }

bool Connection::inTransaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace pv
