// Whole days between calendar days. Pure; safe on any thread.
#pragma once

#include <QDate>
#include <QtGlobal>

class QDateTime;

namespace pv {

// Days from `from` to `to`: negative when `to` is earlier. Daylight-saving
// changes cannot make a day count 23 or 25 hours.
[[nodiscard]] qint64 calendarDaysBetween(QDate from, QDate to);
// The same for date-times: each one's own date (in its own time zone) counts;
// the time of day is ignored.
[[nodiscard]] qint64 calendarDaysBetween(const QDateTime& from, const QDateTime& to);

}  // namespace pv
