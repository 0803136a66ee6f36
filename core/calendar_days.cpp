#include "core/calendar_days.h"

#include <QDateTime>

#include "core/error.h"

namespace pv {

qint64 calendarDaysBetween(QDate from, QDate to) {
  if (!from.isValid()) throw ArgumentError("from", "must be a valid date");
  if (!to.isValid()) throw ArgumentError("to", "must be a valid date");
  // Julian day numbers count whole days, so no time of day or zone enters.
  return to.toJulianDay() - from.toJulianDay();
}

qint64 calendarDaysBetween(const QDateTime& from, const QDateTime& to) {
  return calendarDaysBetween(from.date(), to.date());
}

}  // namespace pv
