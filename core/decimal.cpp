#include "core/decimal.h"

#include <QString>
#include <QStringView>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

#include "core/error.h"
#include "core/internal/decimal_access.h"
#include "core/rational.h"

namespace pv {

static_assert(sizeof(long) == sizeof(std::int64_t), "GMP's long must be 64 bits");

namespace {

constexpr int kMaxPow10 = 18;
constexpr std::int64_t kPow10[kMaxPow10 + 1] = {
    1LL,
    10LL,
    100LL,
    1000LL,
    10000LL,
    100000LL,
    1000000LL,
    10000000LL,
    100000000LL,
    1000000000LL,
    10000000000LL,
    100000000000LL,
    1000000000000LL,
    10000000000000LL,
    100000000000000LL,
    1000000000000000LL,
    10000000000000000LL,
    100000000000000000LL,
    1000000000000000000LL,
};

__extension__ using Int128 = __int128;

bool fitsInt64(const mpz_class& v) { return mpz_fits_slong_p(v.get_mpz_t()) != 0; }

std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

void requirePlaces(int places) {
  if (places < 0) throw ArgumentError("places", "must not be negative");
}

// The plain text of (negative ? -1 : 1) × digits × 10^-scale, where `digits`
// is the magnitude without leading zeros ("0" for zero).
std::string plainText(std::string_view digits, bool negative, int scale, int minPlaces) {
  std::string out;
  const auto n = static_cast<std::ptrdiff_t>(digits.size());
  const int places = std::max(scale, minPlaces);
  out.reserve(static_cast<std::size_t>(n + places + 3));
  if (negative) out.push_back('-');
  if (scale == 0) {
    out.append(digits);
  } else if (n > scale) {
    out.append(digits.substr(0, static_cast<std::size_t>(n - scale)));
    out.push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(n - scale)));
  } else {
    out.append("0.");
    out.append(static_cast<std::size_t>(scale - n), '0');
    out.append(digits);
  }
  if (places > scale) {
    if (scale == 0) out.push_back('.');
    out.append(static_cast<std::size_t>(places - scale), '0');
  }
  return out;
}

bool isDecimalDigit(char32_t c) { return c >= '0' && c <= '9'; }

template <class Ch>
std::optional<Decimal> parseChars(const Ch* p, std::size_t n) {
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (p[i] == '+' || p[i] == '-')) {
    negative = p[i] == '-';
    ++i;
  }
  const std::size_t intStart = i;
  while (i < n && isDecimalDigit(static_cast<char32_t>(p[i]))) ++i;
  const std::size_t intEnd = i;
  std::size_t fracStart = i;
  std::size_t fracEnd = i;
  if (i < n && p[i] == '.') {
    ++i;
    fracStart = i;
    while (i < n && isDecimalDigit(static_cast<char32_t>(p[i]))) ++i;
    fracEnd = i;
  }
  const std::size_t digitCount = (intEnd - intStart) + (fracEnd - fracStart);
  if (digitCount == 0) return std::nullopt;
  long exponent = 0;
  bool exponentTooLarge = false;
  if (i < n && (p[i] == 'e' || p[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) {
      expNegative = p[i] == '-';
      ++i;
    }
    const std::size_t expStart = i;
    while (i < n && isDecimalDigit(static_cast<char32_t>(p[i]))) {
      if (!exponentTooLarge) {
        exponent = exponent * 10 + static_cast<long>(p[i] - '0');
        if (exponent > Decimal::kMaxExponent) exponentTooLarge = true;
      }
      ++i;
    }
    if (i == expStart) return std::nullopt;
    if (expNegative) exponent = -exponent;
  }
  if (i != n || exponentTooLarge || digitCount > static_cast<std::size_t>(Decimal::kMaxDigits)) {
    return std::nullopt;
  }

  const long scale = static_cast<long>(fracEnd - fracStart) - exponent;
  // Gather the significant digits, skipping leading zeros.
  std::string digits;
  digits.reserve(digitCount);
  auto take = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (digits.empty() && p[k] == '0') continue;
      digits.push_back(static_cast<char>(p[k]));
    }
  };
  take(intStart, intEnd);
  take(fracStart, fracEnd);
  if (digits.empty()) return Decimal();
  // The plain text of the value is what toString() writes and what is
  // stored; it must read back, so it too holds at most kMaxDigits digits.
  long canonicalScale = scale;
  while (canonicalScale > 0 && digits.back() == '0') {
    digits.pop_back();
    --canonicalScale;
  }
  const long significant = static_cast<long>(digits.size());
  const long plainDigits = canonicalScale <= 0 ? significant - canonicalScale
                           : significant > canonicalScale ? significant
                                                          : canonicalScale + 1;
  if (plainDigits > Decimal::kMaxDigits) return std::nullopt;
  if (digits.size() <= static_cast<std::size_t>(kMaxPow10) && canonicalScale >= 0) {
    std::int64_t m = 0;
    for (char c : digits) m = m * 10 + (c - '0');
    return Decimal::fromUnscaled(negative ? -m : m, static_cast<int>(canonicalScale));
  }
  mpz_class m(digits, 10);
  if (negative) m = -m;
  return DecimalAccess::make(m, canonicalScale);
}

}  // namespace

mpz_class pow10z(unsigned long n) {
  mpz_class r;
  mpz_ui_pow_ui(r.get_mpz_t(), 10, n);
  return r;
}

mpz_class DecimalAccess::mantissa(const Decimal& d) {
  return d.isBig_ ? d.big_->value : mpz_class(static_cast<long>(d.small_));
}

Decimal DecimalAccess::make(const mpz_class& mantissa, long scale) {
  Decimal d;
  mpz_class v = mantissa;
  if (scale < 0) {
    v *= pow10z(static_cast<unsigned long>(-scale));
    scale = 0;
  }
  if (scale > std::numeric_limits<std::int32_t>::max()) {
    throw ArgumentError("scale", "is too large");
  }
  d.scale_ = static_cast<std::int32_t>(scale);
  if (fitsInt64(v)) {
    d.small_ = v.get_si();
  } else {
    d.big_ = new Decimal::Big{std::move(v)};
    d.isBig_ = true;
  }
  d.normalize();
  return d;
}

Decimal::Decimal(const Decimal& other) : scale_(other.scale_) {
  if (other.isBig_) {
    big_ = new Big(*other.big_);
    isBig_ = true;
  } else {
    small_ = other.small_;
  }
}

Decimal::Decimal(Decimal&& other) noexcept : scale_(other.scale_), isBig_(other.isBig_) {
  if (isBig_) {
    big_ = other.big_;
  } else {
    small_ = other.small_;
  }
  other.isBig_ = false;
  other.small_ = 0;
  other.scale_ = 0;
}

Decimal& Decimal::operator=(const Decimal& other) {
  if (this != &other) {
    Decimal copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Decimal& Decimal::operator=(Decimal&& other) noexcept {
  if (this != &other) {
    release();
    if (other.isBig_) {
      big_ = other.big_;
    } else {
      small_ = other.small_;
    }
    isBig_ = other.isBig_;
    scale_ = other.scale_;
    other.isBig_ = false;
    other.small_ = 0;
    other.scale_ = 0;
  }
  return *this;
}

Decimal::~Decimal() { release(); }

// Back to the inline form, zero.
void Decimal::release() noexcept {
  if (isBig_) delete big_;
  isBig_ = false;
  small_ = 0;
}

void Decimal::normalize() {
  if (isBig_) {
    mpz_ptr z = big_->value.get_mpz_t();
    while (scale_ > 0 && mpz_divisible_ui_p(z, 10) != 0) {
      mpz_divexact_ui(z, z, 10);
      --scale_;
    }
    if (mpz_fits_slong_p(z) != 0) {
      const std::int64_t small = mpz_get_si(z);
      release();
      small_ = small;
    } else {
      return;
    }
  }
  if (small_ == 0) {
    scale_ = 0;
    return;
  }
  while (scale_ > 0 && small_ % 10 == 0) {
    small_ /= 10;
    --scale_;
  }
}

Decimal Decimal::fromUnscaled(std::int64_t unscaled, int scale) {
  Decimal d;
  if (scale >= 0) {
    d.small_ = unscaled;
    d.scale_ = scale;
    d.normalize();
    return d;
  }
  std::int64_t scaled = 0;
  if (-scale <= kMaxPow10 && !__builtin_mul_overflow(unscaled, kPow10[-scale], &scaled)) {
    d.small_ = scaled;
    return d;
  }
  return DecimalAccess::make(mpz_class(static_cast<long>(unscaled)), scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  return parseChars(text.data(), text.size());
}

std::optional<Decimal> Decimal::parse(QStringView text) {
  return parseChars(text.utf16(), static_cast<std::size_t>(text.size()));
}

std::optional<Decimal> Decimal::fromDoubleExact(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  if (value == 0.0) return Decimal();
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);  // value = fraction × 2^exponent
  // 53 bits hold every double's significand exactly.
  const auto significand = static_cast<std::int64_t>(std::ldexp(fraction, 53));
  const long binaryExponent = static_cast<long>(exponent) - 53;
  mpz_class m(static_cast<long>(significand));
  if (binaryExponent >= 0) {
    mpz_mul_2exp(m.get_mpz_t(), m.get_mpz_t(), static_cast<mp_bitcnt_t>(binaryExponent));
    return DecimalAccess::make(m, 0);
  }
  // m / 2^k = m × 5^k / 10^k
  const auto k = static_cast<unsigned long>(-binaryExponent);
  mpz_class five;
  mpz_ui_pow_ui(five.get_mpz_t(), 5, k);
  return DecimalAccess::make(m * five, static_cast<long>(k));
}

std::string Decimal::toStdString() const {
  if (!isBig_) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude(small_));
    return plainText(std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)), small_ < 0,
                     scale_, 0);
  }
  mpz_class a = big_->value;
  mpz_abs(a.get_mpz_t(), a.get_mpz_t());
  return plainText(a.get_str(), sgn(big_->value) < 0, scale_, 0);
}

QString Decimal::toString() const { return QString::fromLatin1(toStdString()); }

QString Decimal::toFixed(int places) const {
  const Decimal r = rounded(places);
  if (!r.isBig_) {
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude(r.small_));
    return QString::fromLatin1(plainText(
        std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)), r.small_ < 0, r.scale_, places));
  }
  mpz_class a = r.big_->value;
  mpz_abs(a.get_mpz_t(), a.get_mpz_t());
  return QString::fromLatin1(plainText(a.get_str(), sgn(r.big_->value) < 0, r.scale_, places));
}

int Decimal::signum() const noexcept {
  if (isBig_) return sgn(big_->value);
  return (small_ > 0) - (small_ < 0);
}

Decimal Decimal::abs() const { return signum() < 0 ? -*this : *this; }

Decimal Decimal::operator-() const {
  if (!isBig_ && small_ != std::numeric_limits<std::int64_t>::min()) {
    Decimal d;
    d.small_ = -small_;
    d.scale_ = scale_;
    return d;
  }
  return DecimalAccess::make(-DecimalAccess::mantissa(*this), scale_);
}

namespace {

// Cuts d to `places` fraction digits; with roundHalf a remainder of at least
// one half moves the result away from zero.
Decimal cut(const Decimal& d, int places, bool roundHalf) {
  requirePlaces(places);
  const int drop = d.scale() - places;
  if (drop <= 0) return d;
  mpz_class m = DecimalAccess::mantissa(d);
  if (mpz_fits_slong_p(m.get_mpz_t()) != 0 && drop <= kMaxPow10) {
    const std::int64_t v = m.get_si();
    std::int64_t q = v / kPow10[drop];
    const std::int64_t r = v % kPow10[drop];
    if (roundHalf && magnitude(r) * 2 >= static_cast<std::uint64_t>(kPow10[drop])) q += v < 0 ? -1 : 1;
    return Decimal::fromUnscaled(q, places);
  }
  const mpz_class divisor = pow10z(static_cast<unsigned long>(drop));
  mpz_class q;
  mpz_class r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), m.get_mpz_t(), divisor.get_mpz_t());
  if (roundHalf) {
    mpz_class twice = ::abs(r) * 2;
    if (twice >= divisor) q += sgn(m);
  }
  return DecimalAccess::make(q, places);
}

}  // namespace

Decimal Decimal::truncated(int places) const { return cut(*this, places, false); }

Decimal Decimal::rounded(int places) const { return cut(*this, places, true); }

namespace {

Decimal addSlow(const Decimal& a, const Decimal& b, bool subtract) {
  mpz_class x = DecimalAccess::mantissa(a);
  mpz_class y = DecimalAccess::mantissa(b);
  const int sa = DecimalAccess::scale(a);
  const int sb = DecimalAccess::scale(b);
  const int s = std::max(sa, sb);
  if (sa < s) x *= pow10z(static_cast<unsigned long>(s - sa));
  if (sb < s) y *= pow10z(static_cast<unsigned long>(s - sb));
  return DecimalAccess::make(subtract ? mpz_class(x - y) : mpz_class(x + y), s);
}

}  // namespace

namespace {

// a×10^-sa ± b×10^-sb in 64 bits, or nothing when an intermediate overflows.
std::optional<std::pair<std::int64_t, int>> addInline(std::int64_t a, int sa, std::int64_t b, int sb,
                                                      bool subtract) {
  if (sa < sb) {
    if (sb - sa > kMaxPow10 || __builtin_mul_overflow(a, kPow10[sb - sa], &a)) return std::nullopt;
  } else if (sb < sa) {
    if (sa - sb > kMaxPow10 || __builtin_mul_overflow(b, kPow10[sa - sb], &b)) return std::nullopt;
  }
  std::int64_t r = 0;
  const bool overflow = subtract ? __builtin_sub_overflow(a, b, &r) : __builtin_add_overflow(a, b, &r);
  if (overflow) return std::nullopt;
  return std::pair{r, std::max(sa, sb)};
}

}  // namespace

Decimal& Decimal::operator+=(const Decimal& other) {
  if (!isBig_ && !other.isBig_) {
    if (const auto sum = addInline(small_, scale_, other.small_, other.scale_, false)) {
      small_ = sum->first;
      scale_ = sum->second;
      normalize();
      return *this;
    }
  }
  *this = addSlow(*this, other, false);
  return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) {
  if (!isBig_ && !other.isBig_) {
    if (const auto difference = addInline(small_, scale_, other.small_, other.scale_, true)) {
      small_ = difference->first;
      scale_ = difference->second;
      normalize();
      return *this;
    }
  }
  *this = addSlow(*this, other, true);
  return *this;
}

Decimal& Decimal::operator*=(const Decimal& other) {
  const long s = static_cast<long>(scale_) + other.scale_;
  if (!isBig_ && !other.isBig_ && s <= std::numeric_limits<std::int32_t>::max()) {
    std::int64_t r = 0;
    if (!__builtin_mul_overflow(small_, other.small_, &r)) {
      small_ = r;
      scale_ = static_cast<std::int32_t>(s);
      normalize();
      return *this;
    }
  }
  *this = DecimalAccess::make(DecimalAccess::mantissa(*this) * DecimalAccess::mantissa(other), s);
  return *this;
}

bool operator==(const Decimal& a, const Decimal& b) noexcept {
  if (a.scale_ != b.scale_) return false;
  if (!a.isBig_ && !b.isBig_) return a.small_ == b.small_;
  if (!a.isBig_ || !b.isBig_) return false;  // canonical forms differ
  return a.big_->value == b.big_->value;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) noexcept {
  if (!a.isBig_ && !b.isBig_) {
    if (a.scale_ == b.scale_) return a.small_ <=> b.small_;
    const int d = a.scale_ > b.scale_ ? a.scale_ - b.scale_ : b.scale_ - a.scale_;
    if (d <= kMaxPow10) {
      Int128 x = a.small_;
      Int128 y = b.small_;
      if (a.scale_ < b.scale_) {
        x *= kPow10[d];
      } else {
        y *= kPow10[d];
      }
      if (x < y) return std::strong_ordering::less;
      return x > y ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
  }
  const int sa = a.signum();
  const int sb = b.signum();
  if (sa != sb) return sa <=> sb;
  mpz_class x = DecimalAccess::mantissa(a);
  mpz_class y = DecimalAccess::mantissa(b);
  if (a.scale_ < b.scale_) x *= pow10z(static_cast<unsigned long>(b.scale_ - a.scale_));
  if (b.scale_ < a.scale_) y *= pow10z(static_cast<unsigned long>(a.scale_ - b.scale_));
  const int c = cmp(x, y);
  return c <=> 0;
}

std::optional<std::int64_t> Decimal::toInt64() const {
  const Decimal whole = truncated(0);
  if (whole.isBig_) return std::nullopt;
  return whole.small_;
}

double Decimal::toDouble() const {
  const std::string text = toStdString();
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double.
    const bool large = abs() > Decimal(1);
    const double magnitudeValue = large ? std::numeric_limits<double>::infinity() : 0.0;
    return signum() < 0 ? -magnitudeValue : magnitudeValue;
  }
  return value;
}

std::size_t Decimal::hash() const noexcept {
  constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
  std::uint64_t h = static_cast<std::uint64_t>(scale_) * kMix;
  if (!isBig_) {
    h ^= static_cast<std::uint64_t>(small_) + kMix + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
  mpz_srcptr z = big_->value.get_mpz_t();
  h ^= static_cast<std::uint64_t>(z->_mp_size) + kMix + (h << 6) + (h >> 2);
  const std::size_t limbs = mpz_size(z);
  for (std::size_t i = 0; i < limbs; ++i) {
    h ^= static_cast<std::uint64_t>(mpz_getlimbn(z, static_cast<mp_size_t>(i))) + kMix + (h << 6) + (h >> 2);
  }
  return static_cast<std::size_t>(h);
}

std::size_t qHash(const Decimal& value, std::size_t seed) noexcept { return value.hash() ^ seed; }

void PrintTo(const Decimal& value, std::ostream* os) { *os << value.toStdString(); }

}  // namespace pv
