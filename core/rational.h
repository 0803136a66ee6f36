// Exact fractions of big integers, for quotients that must stay exact until a
// computation cuts them to a scale. A value type; safe to share read-only.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "core/decimal.h"

namespace pv {

class Rational {
 public:
  Rational();
  Rational(const Decimal& value);  // NOLINT: implicit, a decimal is a fraction
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Rational(T value) : Rational(Decimal(value)) {}  // NOLINT: implicit
  Rational(const Rational& other);
  Rational(Rational&& other) noexcept;
  Rational& operator=(const Rational& other);
  Rational& operator=(Rational&& other) noexcept;
  ~Rational();

  [[nodiscard]] bool isZero() const noexcept;
  [[nodiscard]] int signum() const noexcept;
  // True when the value has a finite decimal expansion.
  [[nodiscard]] bool terminates() const;

  // The exact decimal when the expansion terminates, else cut toward zero to
  // `places` fraction digits.
  [[nodiscard]] Decimal toDecimal(int places) const;
  // Always cut toward zero to `places` (>= 0) fraction digits.
  [[nodiscard]] Decimal truncated(int places) const;
  // Rounded to `places` (>= 0), an exact half away from zero.
  [[nodiscard]] Decimal rounded(int places) const;
  [[nodiscard]] double toDouble() const;
  // "numerator/denominator" in lowest terms, or the numerator alone.
  [[nodiscard]] std::string toStdString() const;

  Rational& operator+=(const Rational& other);
  Rational& operator-=(const Rational& other);
  Rational& operator*=(const Rational& other);
  // Throws ArgumentError when the divisor is zero.
  Rational& operator/=(const Rational& other);
  [[nodiscard]] Rational operator-() const;
  friend Rational operator+(Rational a, const Rational& b) { return a += b; }
  friend Rational operator-(Rational a, const Rational& b) { return a -= b; }
  friend Rational operator*(Rational a, const Rational& b) { return a *= b; }
  friend Rational operator/(Rational a, const Rational& b) { return a /= b; }

  friend bool operator==(const Rational& a, const Rational& b) noexcept;
  friend std::strong_ordering operator<=>(const Rational& a, const Rational& b) noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

void PrintTo(const Rational& value, std::ostream* os);

}  // namespace pv
