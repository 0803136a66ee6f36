// A connection to one SQLite (SQLCipher) database file over the C API. Not
// thread-safe: the one thread that owns a document's connection makes every
// call on it and on its statements. Failures throw DatabaseError.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace pv {

class CachedStatement;
class Statement;
class StatementCache;

// What a DatabaseError may say. SQLite's messages can quote the statement
// ("near \"x'00…'\": syntax error"), so statements that carry a key report
// the result code alone.
enum class ErrorDetail { full, codeOnly };

class Connection {
 public:
  enum class OpenMode { readWriteCreate, readWrite, readOnly };

  // Opens `path` (":memory:" for a private in-memory database) with extended
  // result codes on. Throws DatabaseError when SQLite cannot open it.
  [[nodiscard]] static Connection open(const QString& path, OpenMode mode = OpenMode::readWriteCreate);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Finalises the cached statements and closes the database; one still held
  // by a statement closes when the last statement is finalised.
  ~Connection();

  // One statement; text after it is ignored. The statement must not outlive
  // the connection.
  [[nodiscard]] Statement prepare(std::string_view sqlUtf8, ErrorDetail detail = ErrorDetail::full);
  [[nodiscard]] Statement prepare(QStringView sql, ErrorDetail detail = ErrorDetail::full);

  // A statement kept by this connection under its text, so that a write path
  // prepares it once. The lease hands it back reset and with its bindings
  // cleared (no read stays open, no bound value stays held). While a lease of
  // a text is out, asking for the same text prepares another statement, so
  // nested use never shares one. Never for statements whose text is secret.
  [[nodiscard]] CachedStatement prepareCached(QStringView sql, ErrorDetail detail = ErrorDetail::full);
  [[nodiscard]] CachedStatement prepareCached(std::string_view sqlUtf8, ErrorDetail detail = ErrorDetail::full);
  // Statements the cache keeps idle; at most kStatementCacheCapacity, the
  // least recently used go first.
  [[nodiscard]] std::size_t cachedStatementCount() const noexcept;
  static constexpr std::size_t kStatementCacheCapacity = 64;

  // Runs one or more statements that return no rows of interest.
  void execute(std::string_view sqlUtf8, ErrorDetail detail = ErrorDetail::full);
  void execute(QStringView sql, ErrorDetail detail = ErrorDetail::full);

  [[nodiscard]] qint64 lastInsertRowId() const noexcept;
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  [[nodiscard]] qint64 changes() const noexcept;
  [[nodiscard]] bool inTransaction() const noexcept;

  // Tables written through the typed table layer since the last take, for
  // the change notices of watch streams. Raw statements note nothing, so a
  // write that must not count as an edit stays silent.
  void noteWritten(const QString& table);
  [[nodiscard]] std::set<QString> takeWrittenTables() noexcept { return std::exchange(writtenTables_, {}); }

  // The rows of one table that SQLite reported inserted, updated or deleted
  // since the last take, committed or not. `all` when there were more than
  // kMaxWrittenRows of them; `ids` ascending, each once.
  struct WrittenRows {
    std::string table;
    bool all = false;
    std::vector<qint64> ids;
  };
  static constexpr std::size_t kMaxWrittenRows = 4096;
  // From now on, the rows written to `table` (of the main database) are kept
  // for takeWrittenRows(). SQLite does not report rows that a REPLACE drops
  // for a conflict on another key, nor those of a DELETE without WHERE: a
  // reader of these rows must check its row count.
  void followRows(std::string_view table);
  [[nodiscard]] std::vector<WrittenRows> takeWrittenRows();

  // For the connection's owner (key statements, configuration options).
  [[nodiscard]] sqlite3* handle() const noexcept { return db_; }

 private:
  explicit Connection(sqlite3* db);
  void close() noexcept;

  sqlite3* db_ = nullptr;
  // Shared with the leases, which may end after the connection.
  std::shared_ptr<StatementCache> cache_;
  std::set<QString> writtenTables_;
  struct RowLog;
  // Held apart so that SQLite's hook keeps its address when the connection
  // moves.
  std::unique_ptr<RowLog> rowLog_;
};

// While it lives, the connection's page cache keeps only a few pages: a read
// of every row of a large table passes through it instead of filling it with
// pages that the records read from them already hold. The cache's limit
// before comes back after.
class ScanCacheScope {
 public:
  explicit ScanCacheScope(Connection& connection);
  ~ScanCacheScope();
  ScanCacheScope(const ScanCacheScope&) = delete;
  ScanCacheScope& operator=(const ScanCacheScope&) = delete;

 private:
  Connection& connection_;
  qint64 before_ = 0;  // PRAGMA cache_size as it was
};

}  // namespace pv
