// One slot of a companion: absent (the write leaves the column alone) or
// present with a value. For a nullable column T is std::optional<U>, so a
// present value may be null:
//
//   Value<QString> name = QStringLiteral("Main");          // present
//   Value<std::optional<QDateTime>> deletedAt = std::nullopt;  // present null
//   Value<qint64> id;                                       // absent
#pragma once

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/error.h"

namespace pv {

template <class T>
class Value {
 public:
  using Type = T;

  constexpr Value() = default;

  // Present. Implicit, so companions read as designated initialisers:
  // {.comment = QStringLiteral("x")}.
  template <class U>
    requires(!std::same_as<std::remove_cvref_t<U>, Value> && std::constructible_from<T, U &&>)
  constexpr Value(U&& value)  // NOLINT(google-explicit-constructor)
      : slot_(std::in_place, std::forward<U>(value)) {}

  [[nodiscard]] static constexpr Value absent() { return Value(); }

  [[nodiscard]] constexpr bool present() const noexcept { return slot_.has_value(); }

  // Throws ArgumentError for an absent slot: reading one is a programming fault.
  [[nodiscard]] constexpr const T& value() const {
    if (!slot_) throw ArgumentError("value", "is absent");
    return *slot_;
  }

  friend constexpr bool operator==(const Value&, const Value&) = default;

 private:
  std::optional<T> slot_;
};

}  // namespace pv
