// The prepared statements a Connection keeps, one idle statement per SQL
// text, the least recently returned dropped first past the capacity. Used on
// the connection's one thread; the leases hold it shared, so a lease that
// ends after the connection closed finalises its statement instead.
#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <list>
#include <optional>

#include "database/engine/statement.h"

namespace pv {

class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) noexcept : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The idle statement kept for `sql`, taken out; none when none is kept.
  [[nodiscard]] std::optional<Statement> take(const QString& sql, ErrorDetail detail);
  // Keeps a reset statement as the idle one of `sql`; finalises it instead
  // when one is kept already or the cache is closed.
  void giveBack(QString sql, Statement statement) noexcept;
  // Finalises every idle statement; later give-backs finalise theirs.
  void close() noexcept;

  [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    QString sql;
    Statement statement;
  };
  using Entries = std::list<Entry>;

  std::size_t capacity_;
  Entries entries_;  // most recently returned first
  QHash<QString, Entries::iterator> bySql_;
  bool closed_ = false;
};

}  // namespace pv
