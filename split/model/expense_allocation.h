// What each member owes of one expense (whole minor units, adding up to the
// total) and where each stands after the payments (paid minus owed).
#pragma once

#include "core/decimal.h"
#include "split/model/insertion_ordered_map.h"

namespace pv {

struct ExpenseAllocation {
  InsertionOrderedMap<Decimal> shares;
  InsertionOrderedMap<Decimal> net;

  friend bool operator==(const ExpenseAllocation&, const ExpenseAllocation&) = default;
};

}  // namespace pv
