#include "core/calculators/calc_dates.h"

namespace pv {

QDate calcNextMonth(const QDate& date) {
  if (!date.isValid()) return {};
  // addMonths already clamps a missing day to the month's end.
  const QDate next = date.addMonths(1);
  if (date.day() == date.daysInMonth()) return QDate(next.year(), next.month(), next.daysInMonth());
  return next;
}

}  // namespace pv
