// Register lines in a display order without copying them: a shared list
// seen through the indices of a sort, or in its own order when there are
// none, optionally joined by a second such list (the bill lines) before or
// after it. No part is ever changed, so two are the same lines in the same
// order when all parts are the very same objects. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "database/values/register/register_rows.h"

namespace pv {

using RegisterOrder = std::shared_ptr<const std::vector<std::size_t>>;

class RegisterLines {
 public:
  RegisterLines() = default;
  // The list in its own order.
  RegisterLines(RegisterRowList rows) : rows_(std::move(rows)) {}  // NOLINT: implicit
  // The list in `order`, a permutation of its indices.
  RegisterLines(RegisterRowList rows, RegisterOrder order) : rows_(std::move(rows)), order_(std::move(order)) {}

  [[nodiscard]] explicit operator bool() const noexcept { return rows_ != nullptr; }
  [[nodiscard]] std::size_t size() const noexcept { return ownSize() + (joined_ ? joined_->size() : 0); }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const RegisterRow& operator[](std::size_t i) const {
    if (joined_) {
      if (joinedFirst_) {
        const std::size_t before = joined_->size();
        return i < before ? (*joined_)[i] : own(i - before);
      }
      if (i >= ownSize()) return (*joined_)[i - ownSize()];
    }
    return own(i);
  }
  // The list the lines live in, which keeps them alive; without the joined lines.
  [[nodiscard]] const RegisterRowList& list() const noexcept { return rows_; }
  [[nodiscard]] const RegisterOrder& order() const noexcept { return order_; }

  // `lines` with `other` after them, or before them when `otherFirst`; an
  // empty `other` gives `lines` themselves.
  [[nodiscard]] static RegisterLines joined(const RegisterLines& lines, const RegisterLines& other, bool otherFirst) {
    if (other.empty() || !lines) return other.empty() || lines ? lines : other;
    RegisterLines both = lines;
    both.joined_ = std::make_shared<const RegisterLines>(other);
    both.joinedFirst_ = otherFirst;
    return both;
  }

  friend bool operator==(const RegisterLines& a, const RegisterLines& b) noexcept {
    if (a.rows_ != b.rows_ || a.order_ != b.order_ || a.joinedFirst_ != b.joinedFirst_) return false;
    if (!a.joined_ || !b.joined_) return a.joined_ == b.joined_;
    return *a.joined_ == *b.joined_;
  }

 private:
  [[nodiscard]] std::size_t ownSize() const noexcept { return rows_ ? rows_->size() : 0; }
  [[nodiscard]] const RegisterRow& own(std::size_t i) const { return (*rows_)[order_ ? (*order_)[i] : i]; }

  RegisterRowList rows_;
  RegisterOrder order_;
  std::shared_ptr<const RegisterLines> joined_;
  bool joinedFirst_ = false;
};

}  // namespace pv
