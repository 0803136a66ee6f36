#include "database/engine/statement.h"

#include <sqlite3.h>

#include <string>
#include <utility>

#include "core/error.h"
#include "database/engine/database_error.h"
#include "database/engine/internal/statement_cache.h"
#include "database/engine/internal/statement_names.h"
#include "database/engine/result_row.h"

namespace pv {

Statement::Statement(sqlite3* db, sqlite3_stmt* stmt, ErrorDetail detail) noexcept
    : db_(db), stmt_(stmt), detail_(detail) {}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      detail_(other.detail_),
      names_(std::move(other.names_)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    detail_ = other.detail_;
    names_ = std::move(other.names_);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

std::exception_ptr Statement::error(int code) const { return databaseFailure(db_, code, detail_ == ErrorDetail::full); }

Statement& Statement::bind(int index, const SqlValue& value) {
  static constexpr qsizetype kShortText = 256;
  struct Bind {
    sqlite3_stmt* stmt;
    int index;
    int operator()(SqlNull) const { return sqlite3_bind_null(stmt, index); }
    int operator()(qint64 v) const { return sqlite3_bind_int64(stmt, index, v); }
    int operator()(double v) const { return sqlite3_bind_double(stmt, index, v); }
    int operator()(const QString& v) const {
      // A null QString has no buffer; binding it as such would store NULL.
      if (v.isEmpty()) return sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
      // Short ASCII text (keys, uids, amounts) is bound as the UTF-8 the
      // documents store, which spares SQLite a conversion of its own.
      if (v.size() <= kShortText) {
        char narrow[kShortText];
        const QChar* wide = v.constData();
        char16_t seen = 0;
        for (qsizetype i = 0; i < v.size(); ++i) {
          seen |= wide[i].unicode();
          narrow[i] = static_cast<char>(wide[i].unicode());
        }
        if (seen < 0x80) return sqlite3_bind_text(stmt, index, narrow, static_cast<int>(v.size()), SQLITE_TRANSIENT);
      }
      return sqlite3_bind_text16(stmt, index, v.constData(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT);
    }
    int operator()(const QByteArray& v) const {
      if (v.isEmpty()) return sqlite3_bind_zeroblob(stmt, index, 0);
      return sqlite3_bind_blob(stmt, index, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
  };
  const int rc = std::visit(Bind{stmt_, index}, value);
  if (rc != SQLITE_OK) std::rethrow_exception(error(rc));
  return *this;
}

Statement& Statement::bindAll(std::span<const SqlValue> values) {
  int index = 1;
  for (const SqlValue& value : values) bind(index++, value);
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  const std::exception_ptr failure = error(rc);
  sqlite3_reset(stmt_);  // reusable after a failed step
  std::rethrow_exception(failure);
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() noexcept { sqlite3_reset(stmt_); }

void Statement::recycle() noexcept {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const noexcept { return sqlite3_column_count(stmt_); }

QString Statement::columnName(int index) const {
  const void* name = sqlite3_column_name16(stmt_, index);
  if (name == nullptr) return {};
  return QString::fromUtf16(static_cast<const char16_t*>(name));
}

ResultRow Statement::row() const noexcept { return ResultRow(*this); }

Statement::Names& Statement::names() const {
  // SQLite re-prepares after a schema change, which may rename or reorder
  // the columns.
  const int count = columnCount();
  const int reprepared = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (!names_ || names_->columns.size() != static_cast<std::size_t>(count) || names_->reprepared != reprepared) {
    auto names = std::make_unique<Names>();
    names->reprepared = reprepared;
    names->columns.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) names->columns.push_back(columnName(i));
    names_ = std::move(names);
  }
  return *names_;
}

CachedStatement::~CachedStatement() {
  if (cache_ == nullptr) return;  // moved from, or never kept
  if (statement_.handle() == nullptr) {  // its statement was moved out
    cache_->abandon(*entry_);
    return;
  }
  statement_.recycle();
  cache_->giveBack(*entry_, std::move(statement_));
}

}  // namespace pv
