// Money figures of the calculators as text. Pure.
#pragma once

#include <QString>

namespace pv {

// Exactly two decimals, rounded from the double's exact binary value, a
// value exactly halfway rounding away from zero (0.125 gives "0.13");
// "-0.00" is written "0.00". Non-finite values give "NaN", "Infinity" or
// "-Infinity".
[[nodiscard]] QString calcFixed2(double value);

}  // namespace pv
