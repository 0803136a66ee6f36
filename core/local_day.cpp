#include "core/local_day.h"

#include <QDateTime>
#include <algorithm>
#include <optional>

#include "core/error.h"
#include "core/internal/int_math.h"

namespace pv {
namespace {

constexpr qint64 kSecondsPerDay = 86400;
constexpr qint64 kUnixEpochJulianDay = 2440588;
// Wider than any offset a zone has ever used (local mean times reach about
// 15.5 hours), so the local midnight of a date always lies inside it.
constexpr qint64 kSearchWindow = 30 * 3600;


}  // namespace

ComputerClock::~ComputerClock() = default;

ZoneComputerClock::ZoneComputerClock() : ZoneComputerClock(QTimeZone::systemTimeZone()) {}

ZoneComputerClock::ZoneComputerClock(QTimeZone zone) : zone_(std::move(zone)) {
  if (!zone_.isValid()) throw ArgumentError("zone", "must be a valid time zone");
}

QDate ZoneComputerClock::dayOf(qint64 unixSeconds) const {
  return QDateTime::fromSecsSinceEpoch(unixSeconds, zone_).date();
}

// The wall clock reads utc + offset(utc). Between transitions the offset is
// constant, so within each span the first moment reading `date` 00:00 or
// later is max(spanStart, midnight - offset) when that is still inside the
// span; the earliest span that has one gives the answer. This is exact in
// gaps (the answer is the transition ending the gap) and for repeated
// midnights (the earlier span wins).
qint64 ZoneComputerClock::midnightSeconds(QDate date) const {
  if (!date.isValid()) throw ArgumentError("date", "must be a valid date");
  const qint64 wallMidnight = (date.toJulianDay() - kUnixEpochJulianDay) * kSecondsPerDay;
  const QDateTime from = QDateTime::fromSecsSinceEpoch(wallMidnight - kSearchWindow, Qt::UTC);
  const QDateTime to = QDateTime::fromSecsSinceEpoch(wallMidnight + kSearchWindow, Qt::UTC);
  if (!from.isValid() || !to.isValid()) {
    // Hundreds of millions of years away: no zone rules apply, read as UTC.
    return wallMidnight;
  }

  qint64 spanStart = from.toSecsSinceEpoch();
  qint64 offset = zone_.offsetFromUtc(from);
  const qint64 windowEnd = to.toSecsSinceEpoch();
  auto firstInSpan = [&](qint64 spanEnd) -> std::optional<qint64> {
    const qint64 candidate = std::max(spanStart, wallMidnight - offset);
    if (candidate < spanEnd) return candidate;
    return std::nullopt;
  };

  const QTimeZone::OffsetDataList transitions =
      zone_.hasTransitions() ? zone_.transitions(from, to) : QTimeZone::OffsetDataList{};
  for (const QTimeZone::OffsetData& transition : transitions) {
    const qint64 at = transition.atUtc.toSecsSinceEpoch();
    if (at <= spanStart) {
      offset = transition.offsetFromUtc;
      continue;
    }
    if (at >= windowEnd) break;
    if (const auto found = firstInSpan(at)) return *found;
    spanStart = at;
    offset = transition.offsetFromUtc;
  }
  if (const auto found = firstInSpan(windowEnd)) return *found;
  return wallMidnight - offset;  // unreachable with real zone offsets
}

QDate localDay(const QDateTime& moment, const ComputerClock& clock) {
  if (!moment.isValid()) return {};
  return clock.dayOf(floorDiv(moment.toMSecsSinceEpoch(), 1000));
}

}  // namespace pv
