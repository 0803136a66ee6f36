// A code (a type or state number) in the 8 bits that records held by the
// million give it, and a nullable one in the same byte. A stored code
// beyond them saturates, so that it stays a code nobody knows rather than
// wrapping onto one that is known.
#pragma once

#include <QtGlobal>

#include <compare>
#include <limits>
#include <optional>
#include <stdexcept>

namespace pv {

[[nodiscard]] constexpr qint8 narrowCode(qint64 code, qint8 lowest = std::numeric_limits<qint8>::min()) noexcept {
  if (code > std::numeric_limits<qint8>::max()) return std::numeric_limits<qint8>::max();
  if (code < lowest) return lowest;
  return static_cast<qint8>(code);
}

// A code or none, read as std::optional<qint64> reads; the smallest qint8
// stands for none.
class OptionalCode {
 public:
  using value_type = qint64;
  static constexpr qint8 kNone = std::numeric_limits<qint8>::min();

  constexpr OptionalCode() noexcept = default;
  constexpr OptionalCode(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalCode(qint64 code) noexcept : code_(narrowCode(code, kNone + 1)) {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalCode(const std::optional<qint64>& code) noexcept  // NOLINT(google-explicit-constructor)
      : code_(code.has_value() ? narrowCode(*code, kNone + 1) : kNone) {}

  constexpr operator std::optional<qint64>() const noexcept {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<qint64>(code_) : std::nullopt;
  }

  [[nodiscard]] constexpr bool has_value() const noexcept { return code_ != kNone; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  [[nodiscard]] constexpr qint64 operator*() const noexcept { return code_; }
  [[nodiscard]] constexpr qint64 value() const {
    if (!has_value()) throw std::bad_optional_access();
    return code_;
  }
  [[nodiscard]] constexpr qint64 value_or(qint64 otherwise) const noexcept { return has_value() ? code_ : otherwise; }
  constexpr void reset() noexcept { code_ = kNone; }

  friend constexpr bool operator==(OptionalCode a, OptionalCode b) noexcept { return a.code_ == b.code_; }
  friend constexpr bool operator==(OptionalCode a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(OptionalCode a, qint64 b) noexcept { return a.has_value() && a.code_ == b; }
  friend constexpr bool operator==(OptionalCode a, const std::optional<qint64>& b) noexcept {
    return b.has_value() ? a == *b : !a.has_value();
  }
  // None first, as with std::optional.
  friend constexpr std::strong_ordering operator<=>(OptionalCode a, OptionalCode b) noexcept {
    if (a.has_value() != b.has_value()) return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    return a.code_ <=> b.code_;
  }

 private:
  qint8 code_ = kNone;
};

}  // namespace pv
