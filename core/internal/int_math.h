// Integer helpers of the core's calendar arithmetic.
#pragma once

#include <cstdint>

namespace pv {

// Division rounding toward negative infinity, for a positive divisor.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The remainder of floorDiv: always in [0, b) for a positive divisor; never
// overflows, even for the lowest 64-bit value.
constexpr std::int64_t floorMod(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

}  // namespace pv
