#include "database/engine/internal/statement_cache.h"

#include <utility>

namespace pv {

std::optional<Statement> StatementCache::take(const QString& sql, ErrorDetail detail) {
  const auto found = bySql_.find(sql);
  if (found == bySql_.end()) return std::nullopt;
  const Entries::iterator entry = found.value();
  // A statement kept with other error detail is left for its own callers.
  if (entry->statement.detail_ != detail) return std::nullopt;
  std::optional<Statement> statement(std::move(entry->statement));
  bySql_.erase(found);
  entries_.erase(entry);
  return statement;
}

void StatementCache::giveBack(QString sql, Statement statement) noexcept {
  if (closed_ || bySql_.contains(sql)) return;  // `statement` finalises here
  try {
    entries_.push_front(Entry{sql, std::move(statement)});
    bySql_.insert(std::move(sql), entries_.begin());
  } catch (...) {
    if (!entries_.empty() && !bySql_.contains(entries_.front().sql)) entries_.pop_front();
    return;
  }
  while (entries_.size() > capacity_) {
    bySql_.remove(entries_.back().sql);
    entries_.pop_back();
  }
}

void StatementCache::close() noexcept {
  closed_ = true;
  bySql_.clear();
  entries_.clear();
}

}  // namespace pv
