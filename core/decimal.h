// Exact decimal numbers of arbitrary precision: the amount type of the whole
// system. A value type, immutable in use and safe to share between threads.
//
// Values that fit 64 bits are held inline; larger ones in a GMP integer. The
// form is canonical (no trailing fractional zeros, zero without a sign), so
// 12.50 equals, hashes and prints as 12.5.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class QString;
class QStringView;

namespace pv {

class Rational;

class Decimal {
 public:
  // The grammar of parse(): [+-]? digits? ("." digits?)? ([eE] [+-]? digits)?
  // with at least one digit before or after the point. Longer inputs or larger
  // exponents than these are not numbers (they would build huge values), nor
  // is a value whose plain text would hold more than kMaxDigits digits, so
  // that the text of every parsed value parses back.
  static constexpr int kMaxDigits = 2000;
  static constexpr int kMaxExponent = 1000;

  Decimal() noexcept {}  // zero; user-provided, so that a const Decimal may be default-initialised
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  Decimal(T value) noexcept : small_(static_cast<std::int64_t>(value)) {  // NOLINT: implicit
    static_assert(sizeof(T) < sizeof(std::int64_t) || std::is_signed_v<T>,
                  "unsigned 64-bit values do not fit the inline form");
  }
  Decimal(const Decimal& other);
  Decimal(Decimal&& other) noexcept;
  Decimal& operator=(const Decimal& other);
  Decimal& operator=(Decimal&& other) noexcept;
  ~Decimal();

  // unscaled × 10^-scale; scale may be negative (12, -2 is 1200).
  [[nodiscard]] static Decimal fromUnscaled(std::int64_t unscaled, int scale);
  // Absent for text outside the grammar (see kMaxDigits). ASCII digits only.
  [[nodiscard]] static std::optional<Decimal> parse(std::string_view text);
  [[nodiscard]] static std::optional<Decimal> parse(QStringView text);
  // The exact value of a finite double (0.1 gives 0.1000000000000000055511…);
  // absent for infinities and NaN.
  [[nodiscard]] static std::optional<Decimal> fromDoubleExact(double value);

  // Plain text: no exponent, no trailing fractional zeros, no point for a whole
  // number, "-" before a negative, "0." before a fraction below one.
  [[nodiscard]] QString toString() const;
  [[nodiscard]] std::string toStdString() const;
  // Rounded half away from zero to `places` (>= 0) and written with exactly
  // that many fraction digits; no point when `places` is 0.
  [[nodiscard]] QString toFixed(int places) const;

  // Number of fraction digits of the plain text (0 for whole numbers).
  [[nodiscard]] int scale() const noexcept { return scale_; }
  [[nodiscard]] int signum() const noexcept;
  [[nodiscard]] bool isZero() const noexcept { return !isBig_ && small_ == 0; }
  [[nodiscard]] bool isNegative() const noexcept { return signum() < 0; }
  [[nodiscard]] bool isInteger() const noexcept { return scale_ == 0; }

  [[nodiscard]] Decimal abs() const;
  [[nodiscard]] Decimal operator-() const;
  // Cut toward zero to `places` (>= 0) fraction digits.
  [[nodiscard]] Decimal truncated(int places) const;
  // Rounded to `places` (>= 0), a remainder of exactly one half away from zero.
  [[nodiscard]] Decimal rounded(int places) const;

  Decimal& operator+=(const Decimal& other);
  Decimal& operator-=(const Decimal& other);
  Decimal& operator*=(const Decimal& other);
  friend Decimal operator+(Decimal a, const Decimal& b) { return a += b; }
  friend Decimal operator-(Decimal a, const Decimal& b) { return a -= b; }
  friend Decimal operator*(Decimal a, const Decimal& b) { return a *= b; }
  // The exact quotient; throws ArgumentError when the divisor is zero.
  friend Rational operator/(const Decimal& a, const Decimal& b);

  friend bool operator==(const Decimal& a, const Decimal& b) noexcept;
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept;

  // Whole part, cut toward zero; absent when it does not fit 64 bits.
  [[nodiscard]] std::optional<std::int64_t> toInt64() const;
  // The nearest double (correctly rounded from the plain text).
  [[nodiscard]] double toDouble() const;
  [[nodiscard]] std::size_t hash() const noexcept;

 private:
  struct Big;
  friend class Rational;
  friend class OptionalDecimal;
  friend struct DecimalAccess;

  void normalize();
  void release() noexcept;

  // value = mantissa × 10^-scale_, where the mantissa is small_ unless isBig_,
  // when it is *big_. Canonical: scale_ >= 0; when scale_ > 0 the mantissa is
  // not a multiple of 10; big only when the mantissa does not fit 64 bits.
  // Sixteen bytes: ledger records hold one or two of these per row.
  union {
    std::int64_t small_ = 0;
    Big* big_;
  };
  std::int32_t scale_ = 0;
  bool isBig_ = false;
};

std::size_t qHash(const Decimal& value, std::size_t seed = 0) noexcept;
void PrintTo(const Decimal& value, std::ostream* os);

}  // namespace pv

template <>
struct std::hash<pv::Decimal> {
  std::size_t operator()(const pv::Decimal& value) const noexcept { return value.hash(); }
};
