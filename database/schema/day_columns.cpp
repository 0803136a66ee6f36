#include "database/schema/day_columns.h"

#include <algorithm>

namespace pv {

std::span<const DayColumn> dayColumnsOf(std::string_view table) noexcept {
  const auto first = std::find_if(kDayColumns.begin(), kDayColumns.end(),
                                  [&](const DayColumn& day) { return table == day.table; });
  const auto last = std::find_if(first, kDayColumns.end(), [&](const DayColumn& day) { return table != day.table; });
  return {first, last};
}

}  // namespace pv
