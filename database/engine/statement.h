// A prepared statement of one Connection: bind, step, read. Not thread-safe;
// must not outlive its connection. Failures throw DatabaseError.
#pragma once

#include <QString>
#include <QStringView>

#include <exception>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "database/engine/connection.h"
#include "database/engine/sql_value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pv {

class ResultRow;
class StatementCache;
struct StatementCacheEntry;

class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters count from 1. A null QString binds as the empty text (never as
  // NULL); a null QByteArray as the empty blob.
  Statement& bind(int index, const SqlValue& value);
  // Binds values to parameters 1..n.
  Statement& bindAll(std::span<const SqlValue> values);

  // Runs to the next row: true while a row is ready, false once done.
  bool step();
  // Steps to the end, discarding rows.
  void run();
  // Ready to run again; bindings stay.
  void reset() noexcept;

  [[nodiscard]] int columnCount() const noexcept;
  [[nodiscard]] QString columnName(int index) const;
  // The row the last step() stopped at; valid until the next step() or reset().
  [[nodiscard]] ResultRow row() const noexcept;

  [[nodiscard]] sqlite3_stmt* handle() const noexcept { return stmt_; }

 private:
  friend class CachedStatement;
  friend class Connection;
  friend class ResultRow;
  friend class StatementCache;
  struct Names;

  Statement(sqlite3* db, sqlite3_stmt* stmt, ErrorDetail detail) noexcept;
  [[nodiscard]] std::exception_ptr error(int code) const;
  Names& names() const;
  // Reset and bindings cleared: ready for the statement cache. The column
  // names stay; names() renews them once SQLite re-prepared the statement.
  void recycle() noexcept;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  ErrorDetail detail_ = ErrorDetail::full;
  // Result column names and, per table and prefix, where that table's
  // columns stand in the result; built on first use.
  mutable std::unique_ptr<Names> names_;
};

// A statement on loan from its connection's cache (Connection::prepareCached);
// ending the lease resets it and hands it back.
class CachedStatement {
 public:
  CachedStatement(CachedStatement&& other) noexcept = default;
  CachedStatement& operator=(CachedStatement&&) = delete;
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  [[nodiscard]] Statement& operator*() noexcept { return statement_; }
  [[nodiscard]] Statement* operator->() noexcept { return &statement_; }

 private:
  friend class Connection;
  CachedStatement(std::shared_ptr<StatementCache> cache, StatementCacheEntry* entry, Statement statement) noexcept
      : cache_(std::move(cache)), entry_(entry), statement_(std::move(statement)) {}

  std::shared_ptr<StatementCache> cache_;
  StatementCacheEntry* entry_;
  Statement statement_;
};

}  // namespace pv
