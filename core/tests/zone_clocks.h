// Moments and clocks of named zones for the day tests.
#pragma once

#include <QDateTime>
#include <QTimeZone>

#include "core/local_day.h"

namespace pv::testing {

// The seconds since the epoch of a UTC date and time.
inline qint64 utc(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC).toSecsSinceEpoch();
}

// This computer's clock as if it stood in the zone.
inline ZoneComputerClock clockIn(const char* zoneId) { return ZoneComputerClock(QTimeZone(zoneId)); }

}  // namespace pv::testing
