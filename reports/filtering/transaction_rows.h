// The transactions a report reads, in place: a whole list, or the rows of
// one that a filter kept, without copying them. Valid while the list lives.
#pragma once

#include <cstddef>
#include <iterator>
#include <span>
#include <vector>

namespace pv {

struct LedgerTransaction;

class TransactionRows {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LedgerTransaction;
    using difference_type = std::ptrdiff_t;
    using pointer = const LedgerTransaction*;
    using reference = const LedgerTransaction&;

    Iterator() = default;
    Iterator(const TransactionRows* rows, std::size_t at) : rows_(rows), at_(at) {}
    reference operator*() const { return (*rows_)[at_]; }
    pointer operator->() const { return &(*rows_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++at_;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

   private:
    const TransactionRows* rows_ = nullptr;
    std::size_t at_ = 0;
  };

  TransactionRows() = default;
  // Every row of `all`.
  TransactionRows(std::span<const LedgerTransaction> all);     // NOLINT: implicit
  TransactionRows(const std::vector<LedgerTransaction>& all);  // NOLINT: implicit
  // The rows `kept` points at, in its order.
  explicit TransactionRows(std::span<const LedgerTransaction* const> kept) : kept_(kept.data()), size_(kept.size()) {}

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] const LedgerTransaction& operator[](std::size_t at) const;
  [[nodiscard]] Iterator begin() const { return {this, 0}; }
  [[nodiscard]] Iterator end() const { return {this, size_}; }

 private:
  const LedgerTransaction* all_ = nullptr;
  const LedgerTransaction* const* kept_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace pv
