// Exact shares brought to whole minor units that add up to a total: the
// largest-remainder method, equal remainders going to the smaller member key.
#pragma once

#include "core/decimal.h"
#include "core/rational.h"
#include "split/model/insertion_ordered_map.h"

namespace pv {

// Minor-unit digits past this are no currency's; they would only build huge
// numbers from a damaged expense.
inline constexpr int kMaxMinorUnitDigits = 18;

// Each member's share as whole units of 10^-minorUnitDigits, in the order of
// `shares`. Throws SplitArgumentError for an empty map with a total other
// than zero, for digits outside 0..kMaxMinorUnitDigits and for a total with
// more fraction digits than that; SplitStateError when the shares are so far
// from the total that the leftover units do not fit one per member.
[[nodiscard]] InsertionOrderedMap<Decimal> allocateMinorUnitsExactly(const InsertionOrderedMap<Rational>& shares,
                                                                     int minorUnitDigits, const Decimal& total);

}  // namespace pv
