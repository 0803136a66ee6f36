// A long list of rows held in shared chunks, read like a vector. A copy
// shares every chunk, and a list made from another by a few changes shares
// every chunk the changes left alone, so that one edit of a list of a
// million rows copies a chunk, not the list. Immutable once made; its rows
// are not contiguous (RowsView reads it and a vector alike).
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "database/values/row_memory.h"

namespace pv {

namespace shared_rows_detail {

// Rows per chunk: a chunk's copy costs about as much as the table of chunks
// of a million rows.
inline constexpr std::size_t kChunkRows = 512;

// A full chunk's room comes from the large-page blocks of row_memory (wide
// rows only); any other size is allocated as usual.
template <class T>
struct ChunkAllocator {
  using value_type = T;

  ChunkAllocator() noexcept = default;
  template <class U>
  ChunkAllocator(const ChunkAllocator<U>&) noexcept {}  // NOLINT: implicit, as allocators convert

  [[nodiscard]] T* allocate(std::size_t n) {
    if (n == kChunkRows) {
      if (void* room = row_memory::takeRoom(n * sizeof(T))) return static_cast<T*>(room);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* rows, std::size_t n) noexcept {
    if (n == kChunkRows && row_memory::giveRoom(rows, n * sizeof(T))) return;
    std::allocator<T>().deallocate(rows, n);
  }

  friend bool operator==(const ChunkAllocator&, const ChunkAllocator&) noexcept { return true; }
};

template <class T>
using Chunk = std::vector<T, ChunkAllocator<T>>;

template <class T>
using ChunkPointer = std::shared_ptr<const Chunk<T>>;

// A walk over contiguous parts: one span, or the chunks after the first.
// Every end is the default iterator.
template <class T>
class PartsIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = const T&;

  PartsIterator() = default;
  PartsIterator(std::span<const T> first, const ChunkPointer<T>* next, const ChunkPointer<T>* last)
      : at_(first.data()), partEnd_(first.data() + first.size()), next_(next), last_(last) {
    if (at_ == partEnd_) enterNext();
  }

  reference operator*() const { return *at_; }
  pointer operator->() const { return at_; }
  PartsIterator& operator++() {
    if (++at_ == partEnd_) enterNext();
    return *this;
  }
  PartsIterator operator++(int) {
    PartsIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const PartsIterator& a, const PartsIterator& b) { return a.at_ == b.at_; }

 private:
  void enterNext() {
    // Chunks are never empty.
    if (next_ == last_) {
      at_ = partEnd_ = nullptr;
      return;
    }
    at_ = (*next_)->data();
    partEnd_ = at_ + (*next_)->size();
    ++next_;
  }

  const T* at_ = nullptr;
  const T* partEnd_ = nullptr;
  const ChunkPointer<T>* next_ = nullptr;
  const ChunkPointer<T>* last_ = nullptr;
};

}  // namespace shared_rows_detail

// Converts to the T that `make` returns: a container's emplace of it builds
// the T in its place from that prvalue, without a move.
template <class T, class Make>
struct InPlace {
  const Make& make;
  operator T() const { return make(); }  // NOLINT: implicit
};

template <class T>
class SharedRows {
 public:
  using Chunk = shared_rows_detail::Chunk<T>;
  using ChunkPointer = shared_rows_detail::ChunkPointer<T>;
  using value_type = T;
  using size_type = std::size_t;
  using const_iterator = shared_rows_detail::PartsIterator<T>;
  using iterator = const_iterator;

  static constexpr std::size_t kChunkRows = shared_rows_detail::kChunkRows;

  // Lays rows and shared chunks end to end into a new list.
  class Builder {
   public:
    void push(T row) {
      openRoom();
      open_.push_back(std::move(row));
    }
    // The row `make()` returns, made where it lies in its chunk (no move of
    // a wide record).
    template <class Make>
    void emplace(const Make& make) {
      openRoom();
      open_.emplace_back(InPlace<T, Make>{make});
    }
    // A chunk of another list, shared; a short open chunk takes its rows in
    // instead, so that edits in one place do not leave a trail of slivers.
    void share(const ChunkPointer& chunk) {
      if (!open_.empty() && open_.size() < kChunkRows / 2 && open_.size() + chunk->size() <= kChunkRows) {
        open_.insert(open_.end(), chunk->begin(), chunk->end());
        return;
      }
      close();
      add(chunk);
    }
    [[nodiscard]] SharedRows take() && {
      close();
      return std::move(made_);
    }

   private:
    void openRoom() {
      if (open_.size() == kChunkRows) close();
      if (open_.empty()) open_.reserve(kChunkRows);
    }
    void close() {
      if (open_.empty()) return;
      add(std::make_shared<const Chunk>(std::move(open_)));
      open_ = Chunk();
    }
    void add(ChunkPointer chunk) {
      made_.size_ += chunk->size();
      made_.ends_.push_back(made_.size_);
      made_.chunks_.push_back(std::move(chunk));
    }

    SharedRows made_;
    Chunk open_;
  };

  SharedRows() = default;
  explicit SharedRows(std::vector<T> rows) {
    Builder made;
    for (T& row : rows) made.push(std::move(row));
    *this = std::move(made).take();
  }

  [[nodiscard]] std::size_t size() const noexcept { return size_; }
  [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
  [[nodiscard]] const T& operator[](std::size_t at) const {
    const auto chunk = static_cast<std::size_t>(std::upper_bound(ends_.begin(), ends_.end(), at) - ends_.begin());
    return (*chunks_[chunk])[chunk == 0 ? at : at - ends_[chunk - 1]];
  }
  [[nodiscard]] const T& front() const { return chunks_.front()->front(); }
  [[nodiscard]] const T& back() const { return chunks_.back()->back(); }
  [[nodiscard]] const_iterator begin() const {
    if (chunks_.empty()) return {};
    const ChunkPointer* first = chunks_.data();
    return const_iterator(**first, first + 1, first + chunks_.size());
  }
  [[nodiscard]] const_iterator end() const { return {}; }

  // In order, none empty.
  [[nodiscard]] std::span<const ChunkPointer> chunks() const noexcept { return chunks_; }

  // The rows as one vector: a copy of every row.
  [[nodiscard]] std::vector<T> toVector() const {
    std::vector<T> rows;
    rows.reserve(size_);
    for (const ChunkPointer& chunk : chunks_) rows.insert(rows.end(), chunk->begin(), chunk->end());
    return rows;
  }

  // Chunks both lists share compare without reading their rows.
  friend bool operator==(const SharedRows& a, const SharedRows& b) {
    if (a.size_ != b.size_) return false;
    if (a.ends_ != b.ends_) return std::equal(a.begin(), a.end(), b.begin(), b.end());
    for (std::size_t at = 0; at < a.chunks_.size(); ++at) {
      if (a.chunks_[at] != b.chunks_[at] && !(*a.chunks_[at] == *b.chunks_[at])) return false;
    }
    return true;
  }

 private:
  std::vector<ChunkPointer> chunks_;
  std::vector<std::size_t> ends_;  // the index after each chunk's last row
  std::size_t size_ = 0;
};

// Rows read in place, from a vector, a span or shared chunks: for code that
// walks a list and need not know how it is held. Valid while they live.
template <class T>
class RowsView {
 public:
  using value_type = T;
  using const_iterator = shared_rows_detail::PartsIterator<T>;
  using iterator = const_iterator;

  RowsView() = default;
  RowsView(std::span<const T> rows) : flat_(rows) {}                        // NOLINT: implicit
  template <class Allocator>
  RowsView(const std::vector<T, Allocator>& rows) : flat_(rows) {}  // NOLINT: implicit; a chunk too
  RowsView(const SharedRows<T>& rows) : shared_(&rows) {}                   // NOLINT: implicit

  [[nodiscard]] std::size_t size() const noexcept { return shared_ != nullptr ? shared_->size() : flat_.size(); }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const T& operator[](std::size_t at) const { return shared_ != nullptr ? (*shared_)[at] : flat_[at]; }
  [[nodiscard]] const_iterator begin() const {
    return shared_ != nullptr ? shared_->begin() : const_iterator(flat_, nullptr, nullptr);
  }
  [[nodiscard]] const_iterator end() const { return {}; }

 private:
  std::span<const T> flat_;
  const SharedRows<T>* shared_ = nullptr;
};

}  // namespace pv
