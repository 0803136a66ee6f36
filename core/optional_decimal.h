// A decimal or none in the sixteen bytes of a Decimal, where
// std::optional<Decimal> takes twenty-four: for records held by the million.
// Reads and compares as std::optional<Decimal> does and converts to and from
// it; none is a scale no value has.
#pragma once

#include <optional>
#include <stdexcept>
#include <utility>

#include "core/decimal.h"

namespace pv {

class OptionalDecimal {
 public:
  using value_type = Decimal;

  OptionalDecimal() noexcept { value_.scale_ = kNoneScale; }
  OptionalDecimal(std::nullopt_t) noexcept : OptionalDecimal() {}  // NOLINT(google-explicit-constructor)
  OptionalDecimal(Decimal value) noexcept : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  OptionalDecimal(const std::optional<Decimal>& value)  // NOLINT(google-explicit-constructor)
      : OptionalDecimal() {
    if (value) value_ = *value;
  }

  operator std::optional<Decimal>() const {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<Decimal>(value_) : std::nullopt;
  }

  [[nodiscard]] bool has_value() const noexcept { return value_.scale_ != kNoneScale; }
  explicit operator bool() const noexcept { return has_value(); }
  [[nodiscard]] const Decimal& operator*() const noexcept { return value_; }
  [[nodiscard]] const Decimal* operator->() const noexcept { return &value_; }
  [[nodiscard]] const Decimal& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  [[nodiscard]] Decimal value_or(Decimal otherwise) const { return has_value() ? value_ : std::move(otherwise); }
  void reset() noexcept { *this = OptionalDecimal(); }

  friend bool operator==(const OptionalDecimal& a, const OptionalDecimal& b) noexcept {
    if (!a.has_value() || !b.has_value()) return a.has_value() == b.has_value();
    return a.value_ == b.value_;
  }
  friend bool operator==(const OptionalDecimal& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const OptionalDecimal& a, const Decimal& b) noexcept { return a.has_value() && a.value_ == b; }
  // Not std::optional's own, which takes this for a value and none for unequal to it.
  friend bool operator==(const OptionalDecimal& a, const std::optional<Decimal>& b) noexcept {
    return b ? a == *b : !a.has_value();
  }

 private:
  // Canonical values have a scale of zero or more.
  static constexpr int kNoneScale = -1;
  Decimal value_;
};

}  // namespace pv
