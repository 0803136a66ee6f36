#include "core/rational.h"

#include <gmpxx.h>

#include <ostream>

#include "core/error.h"
#include "core/internal/decimal_access.h"

namespace pv {

struct Rational::Impl {
  mpq_class value;
};

Rational::Rational() : impl_(std::make_unique<Impl>()) {}

Rational::Rational(const Decimal& value) : impl_(std::make_unique<Impl>()) {
  const mpz_class m = DecimalAccess::mantissa(value);
  const mpz_class d = pow10z(static_cast<unsigned long>(DecimalAccess::scale(value)));
  impl_->value = mpq_class(m, d);
  impl_->value.canonicalize();
}

Rational::Rational(const Rational& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
Rational::Rational(Rational&& other) noexcept = default;
Rational& Rational::operator=(const Rational& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
Rational& Rational::operator=(Rational&& other) noexcept = default;
Rational::~Rational() = default;

// A moved-from Rational may only be assigned to or destroyed.

bool Rational::isZero() const noexcept { return sgn(impl_->value) == 0; }

int Rational::signum() const noexcept { return sgn(impl_->value); }

namespace {

// Splits n into 2^twos × 5^fives × rest.
mpz_class withoutTwosAndFives(const mpz_class& n, unsigned long& twos, unsigned long& fives) {
  mpz_class rest = n;
  twos = mpz_scan1(rest.get_mpz_t(), 0);
  mpz_fdiv_q_2exp(rest.get_mpz_t(), rest.get_mpz_t(), twos);
  fives = 0;
  while (mpz_divisible_ui_p(rest.get_mpz_t(), 5) != 0) {
    mpz_divexact_ui(rest.get_mpz_t(), rest.get_mpz_t(), 5);
    ++fives;
  }
  return rest;
}

Decimal cutTo(const mpq_class& q, int places, bool roundHalf) {
  if (places < 0) throw ArgumentError("places", "must not be negative");
  const mpz_class scaleFactor = pow10z(static_cast<unsigned long>(places));
  const mpz_class num = q.get_num() * scaleFactor;
  mpz_class quotient;
  mpz_class remainder;
  mpz_tdiv_qr(quotient.get_mpz_t(), remainder.get_mpz_t(), num.get_mpz_t(), q.get_den_mpz_t());
  if (roundHalf && sgn(remainder) != 0) {
    const mpz_class twice = abs(remainder) * 2;
    if (twice >= q.get_den()) quotient += sgn(num);
  }
  return DecimalAccess::make(quotient, places);
}

}  // namespace

bool Rational::terminates() const {
  unsigned long twos = 0;
  unsigned long fives = 0;
  return withoutTwosAndFives(impl_->value.get_den(), twos, fives) == 1;
}

Decimal Rational::toDecimal(int places) const {
  unsigned long twos = 0;
  unsigned long fives = 0;
  const mpz_class& den = impl_->value.get_den();
  if (withoutTwosAndFives(den, twos, fives) == 1) {
    const unsigned long digits = std::max(twos, fives);
    const mpz_class scaled = impl_->value.get_num() * pow10z(digits) / den;  // exact
    return DecimalAccess::make(scaled, static_cast<long>(digits));
  }
  return cutTo(impl_->value, places, false);
}

Decimal Rational::truncated(int places) const { return cutTo(impl_->value, places, false); }

Decimal Rational::rounded(int places) const { return cutTo(impl_->value, places, true); }

double Rational::toDouble() const { return impl_->value.get_d(); }

std::string Rational::toStdString() const { return impl_->value.get_str(); }

Rational& Rational::operator+=(const Rational& other) {
  impl_->value += other.impl_->value;
  return *this;
}

Rational& Rational::operator-=(const Rational& other) {
  impl_->value -= other.impl_->value;
  return *this;
}

Rational& Rational::operator*=(const Rational& other) {
  impl_->value *= other.impl_->value;
  return *this;
}

Rational& Rational::operator/=(const Rational& other) {
  if (other.isZero()) throw ArgumentError("divisor", "must not be zero");
  impl_->value /= other.impl_->value;
  return *this;
}

Rational Rational::operator-() const {
  Rational r(*this);
  r.impl_->value = -r.impl_->value;
  return r;
}

bool operator==(const Rational& a, const Rational& b) noexcept {
  return a.impl_->value == b.impl_->value;
}

std::strong_ordering operator<=>(const Rational& a, const Rational& b) noexcept {
  return cmp(a.impl_->value, b.impl_->value) <=> 0;
}

Rational operator/(const Decimal& a, const Decimal& b) {
  if (b.isZero()) throw ArgumentError("divisor", "must not be zero");
  return Rational(a) /= Rational(b);
}

void PrintTo(const Rational& value, std::ostream* os) { *os << value.toStdString(); }

}  // namespace pv
