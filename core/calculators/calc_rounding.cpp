#include "core/calculators/calc_rounding.h"

#include <cmath>

#include "core/decimal.h"

namespace pv {

QString calcFixed2(double value) {
  const auto exact = Decimal::fromDoubleExact(value);
  if (!exact) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  }
  // Rounded as a decimal, so a value that rounds to zero carries no sign.
  return exact->rounded(2).toFixed(2);
}

}  // namespace pv
