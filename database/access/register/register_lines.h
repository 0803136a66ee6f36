// Register lines in a display order without copying them: a shared list
// seen through the indices of a sort, or in its own order when there are
// none. Neither part is ever changed, so two are the same lines in the same
// order when both parts are the very same objects. Any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "database/access/register/register_rows.h"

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
  [[nodiscard]] std::size_t size() const noexcept { return rows_ ? rows_->size() : 0; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  [[nodiscard]] const RegisterRow& operator[](std::size_t i) const { return (*rows_)[order_ ? (*order_)[i] : i]; }
  // The list the lines live in, which keeps them alive.
  [[nodiscard]] const RegisterRowList& list() const noexcept { return rows_; }
  [[nodiscard]] const RegisterOrder& order() const noexcept { return order_; }

  friend bool operator==(const RegisterLines& a, const RegisterLines& b) noexcept {
    return a.rows_ == b.rows_ && a.order_ == b.order_;
  }

 private:
  RegisterRowList rows_;
  RegisterOrder order_;
};

}  // namespace pv
