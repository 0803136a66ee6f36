#include "core/calendar_day.h"

#include <QString>
#include <algorithm>
#include <array>

#include "core/error.h"
#include "core/local_day.h"
#include "core/internal/int_math.h"

namespace pv {
namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kUnixEpochJulianDay = 2440588;
constexpr qint64 kTen = 36000;     // 10:00 UTC, the canonical time of day
constexpr qint64 kEleven = 39600;  // midnight at UTC-11:00 and at UTC+13:00
constexpr qint64 kTwelve = 43200;
constexpr qint64 kQuarterHour = 900;

// The zone offsets, in seconds east of UTC, at which a local midnight can
// fall. Sorted, for binary search.
constexpr std::array<qint64, 50> kRealOffsets = {
    -43200, -39600, -37800, -36000, -34200, -32400, -30600, -28800, -25200, -21600,
    -18000, -16200, -14400, -13500, -12600, -10800, -9000,  -7200,  -5400,  -3600,
    0,      3600,   7200,   10800,  12600,  14400,  16200,  18000,  19800,  20700,
    21600,  23400,  25200,  27000,  28800,  30600,  31500,  32400,  34200,  35100,
    36000,  37800,  39600,  41400,  43200,  45000,  45900,  46800,  49500,  50400,
};
static_assert(std::is_sorted(kRealOffsets.begin(), kRealOffsets.end()));

bool isRealOffset(qint64 offset) {
  return std::binary_search(kRealOffsets.begin(), kRealOffsets.end(), offset);
}


// Days since 1970-01-01 of a proleptic Gregorian date with astronomical
// years and a month already in 1..12 (Hinnant's days_from_civil).
qint64 daysFromCivil(qint64 year, qint64 month, qint64 day) {
  year -= month <= 2 ? 1 : 0;
  const qint64 era = floorDiv(year, 400);
  const qint64 yearOfEra = year - era * 400;
  const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

const char* kindName(StoredDayKind kind) {
  switch (kind) {
    case StoredDayKind::canonical: return "canonical";
    case StoredDayKind::midnight: return "midnight";
    case StoredDayKind::tiedByThisComputer: return "tiedByThisComputer";
    case StoredDayKind::notTold: return "notTold";
    case StoredDayKind::moment: return "moment";
  }
  return "";
}

StoredDay storedDay(QDate date, StoredDayKind kind) {
  if (!date.isValid()) return StoredDay{0, 0, 0, kind};
  return StoredDay{date.year(), date.month(), date.day(), kind};
}

// Whether `date` begins on this computer exactly at `stored`.
bool isLocalMidnight(const ComputerClock& clock, QDate date, qint64 stored) {
  return date.isValid() && clock.midnightSeconds(date) == stored;
}

}  // namespace

QString StoredDay::toString() const {
  return QStringLiteral("%1-%2-%3 (%4)")
      .arg(year)
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'))
      .arg(QLatin1String(kindName(kind)));
}

qint64 storedSecondsOfCalendarDay(int year, int month, int day) {
  // Roll the month into 1..12 first; the day then rolls by plain addition.
  const qint64 monthIndex = qint64{month} - 1;
  const qint64 fullYear = qint64{year} + floorDiv(monthIndex, 12);
  const qint64 monthOfYear = floorMod(monthIndex, 12) + 1;
  const qint64 days = daysFromCivil(fullYear, monthOfYear, 1) + (qint64{day} - 1);
  return days * kSecondsPerDay + kTen;
}

qint64 storedSecondsOfCalendarDay(QDate date) {
  if (!date.isValid()) throw ArgumentError("date", "must be a valid date");
  return (date.toJulianDay() - kUnixEpochJulianDay) * kSecondsPerDay + kTen;
}

QDate calendarDayOfStoredSeconds(qint64 stored, const ComputerClock& clock) {
  // The canonical form, nearly every stored day, without the general reading.
  if (floorMod(stored, kSecondsPerDay) == kTen) {
    return QDate::fromJulianDay(kUnixEpochJulianDay + floorDiv(stored, kSecondsPerDay));
  }
  return meantDayOfStored(stored, clock).localMidnight();
}

// The first row of this table that applies decides (a = seconds after UTC
// midnight, D = the UTC date, D+1 the next date):
//   a not a multiple of 900         -> this computer's date     moment
//   10:00                           -> D (or D+1 when settled)  canonical
//   11:00                           -> by `eleven`, else tie or best guess
//   12:00                           -> D+1 midnight at UTC+12, unless tied to D
//   other quarter hours, a <= 12:00 -> D when -a is a real offset
//   other quarter hours, a >= 10:00 -> D+1 when 86400-a is a real offset
//   otherwise                       -> best guess
StoredDay meantDayOfStored(qint64 stored, const ComputerClock& clock,
                           const MeantDayOptions& options) {
  const qint64 a = floorMod(stored, kSecondsPerDay);
  const QDate d = QDate::fromJulianDay(kUnixEpochJulianDay + floorDiv(stored, kSecondsPerDay));
  const QDate next = d.addDays(1);
  const bool zone = options.useThisComputersZone;

  if (a % kQuarterHour != 0) return storedDay(clock.dayOf(stored), StoredDayKind::moment);

  if (a == kTen) {
    if (options.settleTenOClockByThisComputer && isLocalMidnight(clock, next, stored)) {
      return storedDay(next, StoredDayKind::tiedByThisComputer);
    }
    return storedDay(d, StoredDayKind::canonical);
  }

  if (a == kEleven) {
    switch (options.eleven) {
      case ElevenDecision::east: return storedDay(next, StoredDayKind::midnight);
      case ElevenDecision::west: return storedDay(d, StoredDayKind::midnight);
      case ElevenDecision::undecided: break;
    }
    if (zone) {
      if (isLocalMidnight(clock, d, stored)) return storedDay(d, StoredDayKind::tiedByThisComputer);
      if (isLocalMidnight(clock, next, stored)) {
        return storedDay(next, StoredDayKind::tiedByThisComputer);
      }
      return storedDay(clock.dayOf(stored), StoredDayKind::notTold);
    }
    return storedDay(next, StoredDayKind::notTold);
  }

  if (a == kTwelve) {
    if (zone && isLocalMidnight(clock, d, stored)) {
      return storedDay(d, StoredDayKind::tiedByThisComputer);
    }
    return storedDay(next, StoredDayKind::midnight);
  }

  // West of UTC is tried first, so a value that fits both reads as D.
  if (a <= kTwelve && isRealOffset(-a)) return storedDay(d, StoredDayKind::midnight);
  if (a >= kTen && isRealOffset(kSecondsPerDay - a)) {
    return storedDay(next, StoredDayKind::midnight);
  }
  if (zone) return storedDay(clock.dayOf(stored), StoredDayKind::notTold);
  return storedDay(d, StoredDayKind::notTold);
}

}  // namespace pv
