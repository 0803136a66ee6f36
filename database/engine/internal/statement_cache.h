// The prepared statements a Connection keeps, one idle statement per SQL
// text (and error detail), the least recently returned dropped first past
// the capacity. Used on the connection's one thread; the leases hold it
// shared, so a lease that ends after the connection closed finalises its
// statement instead. A text's entry stays while a lease of it is out, so a
// lease finds its way back without looking the text up again.
#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

#include "database/engine/statement.h"

namespace pv {

struct StatementCacheEntry;

class StatementCache {
 public:
  using Entry = StatementCacheEntry;

  explicit StatementCache(std::size_t capacity) noexcept : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // Opens a lease of `sql`: its entry (made on first use) and the idle
  // statement kept there, taken out; no statement when none is kept. Every
  // lease ends in giveBack or abandon.
  [[nodiscard]] std::pair<Entry*, std::optional<Statement>> take(QStringView sql, ErrorDetail detail);
  // Ends a lease: keeps the reset statement as the entry's idle one, or
  // finalises it when one is kept already or the cache is closed.
  void giveBack(Entry& entry, Statement statement) noexcept;
  // Ends a lease that got no statement (its preparation failed).
  void abandon(Entry& entry) noexcept;
  // Finalises every idle statement; later give-backs finalise theirs.
  void close() noexcept;

  // Idle statements kept.
  [[nodiscard]] std::size_t size() const noexcept { return idle_; }

 private:
  friend struct StatementCacheEntry;
  using Entries = std::list<Entry>;
  struct Key {
    QStringView sql;  // the entry's own text
    ErrorDetail detail;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };

  // Drops the least recently returned entries without a lease while there
  // are more than the capacity.
  void trim() noexcept;

  std::size_t capacity_;
  std::size_t idle_ = 0;
  Entries entries_;  // most recently returned first
  std::unordered_map<Key, Entries::iterator, KeyHash> bySql_;
  bool closed_ = false;
};

struct StatementCacheEntry {
  QString sql;
  ErrorDetail detail;
  std::optional<Statement> idle;
  int leases = 0;
  StatementCache::Entries::iterator self;
};

}  // namespace pv
