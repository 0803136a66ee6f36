// Access to a Decimal's GMP form for the core's own exact arithmetic
// (Rational and friends). Not for use outside core/.
#pragma once

#include <gmpxx.h>

#include "core/decimal.h"

namespace pv {

struct Decimal::Big {
  mpz_class value;
};

struct DecimalAccess {
  // The mantissa as a GMP integer; value = mantissa × 10^-scale.
  static mpz_class mantissa(const Decimal& d);
  static int scale(const Decimal& d) { return d.scale_; }
  // mantissa × 10^-scale, normalised; scale may be negative.
  static Decimal make(const mpz_class& mantissa, long scale);
};

// 10^n for n >= 0.
mpz_class pow10z(unsigned long n);

}  // namespace pv
