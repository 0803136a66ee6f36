#include "database/engine/internal/statement_cache.h"

#include <functional>
#include <string_view>

namespace pv {

// The standard library's hash walks the text eight bytes at a time: cheaper
// than Qt's for the statement texts looked up on every lease.
std::size_t StatementCache::KeyHash::operator()(const Key& key) const noexcept {
  const std::u16string_view text(key.sql.utf16(), static_cast<std::size_t>(key.sql.size()));
  return std::hash<std::u16string_view>{}(text) ^ static_cast<std::size_t>(key.detail);
}

std::pair<StatementCache::Entry*, std::optional<Statement>> StatementCache::take(QStringView sql,
                                                                                  ErrorDetail detail) {
  if (closed_) return {nullptr, std::nullopt};
  Entries::iterator entry;
  if (const auto found = bySql_.find(Key{sql, detail}); found != bySql_.end()) {
    entry = found->second;
  } else {
    entries_.push_front(Entry{sql.toString(), detail, std::nullopt, 0, {}});
    entry = entries_.begin();
    entry->self = entry;
    try {
      bySql_.emplace(Key{entry->sql, detail}, entry);
    } catch (...) {
      entries_.erase(entry);
      throw;
    }
  }
  ++entry->leases;
  std::optional<Statement> statement;
  if (entry->idle) {
    statement.emplace(std::move(*entry->idle));
    entry->idle.reset();
    --idle_;
  }
  trim();
  return {&*entry, std::move(statement)};
}

void StatementCache::giveBack(Entry& entry, Statement statement) noexcept {
  if (closed_) return;  // `statement` finalises here; the entry is gone
  --entry.leases;
  if (entry.idle) return;  // one kept already: `statement` finalises here
  entry.idle.emplace(std::move(statement));
  ++idle_;
  entries_.splice(entries_.begin(), entries_, entry.self);
  trim();
}

void StatementCache::abandon(Entry& entry) noexcept {
  if (closed_) return;
  --entry.leases;
  trim();
}

void StatementCache::trim() noexcept {
  auto position = entries_.end();
  while (entries_.size() > capacity_ && position != entries_.begin()) {
    --position;
    if (position->leases > 0) continue;
    if (position->idle) --idle_;
    bySql_.erase(Key{position->sql, position->detail});
    position = entries_.erase(position);
  }
}

void StatementCache::close() noexcept {
  closed_ = true;
  bySql_.clear();
  entries_.clear();
  idle_ = 0;
}

}  // namespace pv
