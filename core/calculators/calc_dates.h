// Month stepping for the calculators' schedules. Pure.
#pragma once

#include <QDate>

namespace pv {

// The same day one month later; the last day of a month gives the last day
// of the next month, and a day the next month lacks gives its last day
// (31 January → 29 February 2024 → 31 March). An invalid date stays invalid.
[[nodiscard]] QDate calcNextMonth(const QDate& date);

}  // namespace pv
