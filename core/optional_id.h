// A row id or none in eight bytes, where std::optional<qint64> takes
// sixteen: the fields of records held by the million. Reads and compares as
// std::optional<qint64> does and converts to and from it; the one value it
// cannot hold is the smallest qint64, which stands for none.
#pragma once

#include <QtGlobal>

#include <compare>
#include <limits>
#include <optional>
#include <stdexcept>

namespace pv {

class OptionalId {
 public:
  using value_type = qint64;
  static constexpr qint64 kNone = std::numeric_limits<qint64>::min();

  constexpr OptionalId() noexcept = default;
  constexpr OptionalId(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalId(qint64 id) noexcept : id_(id) {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalId(const std::optional<qint64>& id) noexcept  // NOLINT(google-explicit-constructor)
      : id_(id.value_or(kNone)) {}

  constexpr operator std::optional<qint64>() const noexcept {  // NOLINT(google-explicit-constructor)
    return has_value() ? std::optional<qint64>(id_) : std::nullopt;
  }

  [[nodiscard]] constexpr bool has_value() const noexcept { return id_ != kNone; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  [[nodiscard]] constexpr const qint64& operator*() const noexcept { return id_; }
  [[nodiscard]] constexpr qint64 value() const {
    if (!has_value()) throw std::bad_optional_access();
    return id_;
  }
  [[nodiscard]] constexpr qint64 value_or(qint64 otherwise) const noexcept { return has_value() ? id_ : otherwise; }
  constexpr void reset() noexcept { id_ = kNone; }
  constexpr qint64& emplace(qint64 id) noexcept { return id_ = id; }

  friend constexpr bool operator==(OptionalId a, OptionalId b) noexcept { return a.id_ == b.id_; }
  friend constexpr bool operator==(OptionalId a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend constexpr bool operator==(OptionalId a, qint64 b) noexcept { return a.has_value() && a.id_ == b; }
  friend constexpr bool operator==(OptionalId a, const std::optional<qint64>& b) noexcept {
    return a == OptionalId(b);
  }
  // None first, as with std::optional.
  friend constexpr std::strong_ordering operator<=>(OptionalId a, OptionalId b) noexcept {
    if (a.has_value() != b.has_value()) return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::less;
    return a.id_ <=> b.id_;
  }

 private:
  qint64 id_ = kNone;
};

}  // namespace pv
