#include "core/local_day.h"

#include <QDateTime>
#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include "core/error.h"
#include "core/internal/int_math.h"

namespace pv {
namespace {

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kEpochJulianDay = 2440588;
// Wider than any offset a zone has ever used (local mean times reach about
// 15.5 hours), so the local midnight of a date always lies inside it.
constexpr qint64 kSearchWindow = 30 * 3600;

// The span of the offset table: 1900-01-01 to 2038-01-01 UTC. The zone data
// lists its changes one by one up to 2037; later years follow a rule, and
// there the list of transitions and the zone's own answers can disagree, so
// those years are asked of the zone.
constexpr qint64 kTableFirst = -2208988800;
constexpr qint64 kTableEnd = 2145916800;

QDate dateOfWallSeconds(qint64 wallSeconds) {
  return QDate::fromJulianDay(kEpochJulianDay + floorDiv(wallSeconds, kDaySeconds));
}

}  // namespace

// The zone's offset from UTC over [kTableFirst, kTableEnd) as spans of one
// offset each, built on first use (once, also when threads race).
class ZoneComputerClock::Offsets {
 public:
  explicit Offsets(QTimeZone zone) : zone_(std::move(zone)) {}

  [[nodiscard]] static bool covers(qint64 from, qint64 to) { return from >= kTableFirst && to <= kTableEnd; }
  // One instant; no arithmetic, so the extremes of qint64 are fine.
  [[nodiscard]] static bool holds(qint64 at) { return at >= kTableFirst && at < kTableEnd; }

  // The offset at `at`, which lies inside the table.
  [[nodiscard]] int offsetAt(qint64 at) const { return offsets_[spanOf(at)]; }

  // The index of the span holding `at`, which lies inside the table.
  [[nodiscard]] std::size_t spanOf(qint64 at) const {
    build();
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), at);
    return static_cast<std::size_t>(after - starts_.begin()) - 1;
  }
  [[nodiscard]] std::size_t spanCount() const { return starts_.size(); }
  [[nodiscard]] qint64 spanStart(std::size_t index) const { return starts_[index]; }
  [[nodiscard]] int spanOffset(std::size_t index) const { return offsets_[index]; }

  // A zone of offset zero that is not UTC, for moments at offset zero (a
  // date-time at offset zero turns into UTC).
  [[nodiscard]] const QTimeZone& zeroOffsetZone() const noexcept { return zeroOffset_; }

 private:
  void build() const {
    std::call_once(built_, [this] {
      const QDateTime first = QDateTime::fromSecsSinceEpoch(kTableFirst, Qt::UTC);
      const QDateTime end = QDateTime::fromSecsSinceEpoch(kTableEnd, Qt::UTC);
      starts_.push_back(kTableFirst);
      offsets_.push_back(zone_.offsetFromUtc(first));
      if (!zone_.hasTransitions()) return;
      for (const QTimeZone::OffsetData& transition : zone_.transitions(first, end)) {
        const qint64 at = transition.atUtc.toSecsSinceEpoch();
        if (at >= kTableEnd) break;
        if (at <= starts_.back()) {
          offsets_.back() = transition.offsetFromUtc;
        } else if (transition.offsetFromUtc != offsets_.back()) {
          starts_.push_back(at);
          offsets_.push_back(transition.offsetFromUtc);
        }
      }
    });
  }

  QTimeZone zone_;
  QTimeZone zeroOffset_{0};
  mutable std::once_flag built_;
  mutable std::vector<qint64> starts_;  // sorted; starts_[0] == kTableFirst
  mutable std::vector<int> offsets_;
};

ComputerClock::~ComputerClock() = default;

QDateTime ComputerClock::momentAt(qint64 unixSeconds) const { return QDateTime::fromSecsSinceEpoch(unixSeconds); }

ZoneComputerClock::ZoneComputerClock() : ZoneComputerClock(QTimeZone::systemTimeZone()) {}

ZoneComputerClock::ZoneComputerClock(QTimeZone zone) : zone_(std::move(zone)) {
  if (!zone_.isValid()) throw ArgumentError("zone", "must be a valid time zone");
  offsets_ = std::make_shared<const Offsets>(zone_);
}

QDate ZoneComputerClock::dayOf(qint64 unixSeconds) const {
  if (Offsets::holds(unixSeconds)) {
    return dateOfWallSeconds(unixSeconds + offsets_->offsetAt(unixSeconds));
  }
  return QDateTime::fromSecsSinceEpoch(unixSeconds, zone_).date();
}

QDateTime ZoneComputerClock::momentAt(qint64 unixSeconds) const {
  if (!Offsets::holds(unixSeconds)) return QDateTime::fromSecsSinceEpoch(unixSeconds, zone_);
  const int offset = offsets_->offsetAt(unixSeconds);
  if (offset == 0) return QDateTime::fromSecsSinceEpoch(unixSeconds, offsets_->zeroOffsetZone());
  return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::OffsetFromUTC, offset);
}

// The wall clock reads utc + offset(utc). Between transitions the offset is
// constant, so within each span the first moment reading `date` 00:00 or
// later is max(spanStart, midnight - offset) when that is still inside the
// span; the earliest span that has one gives the answer. This is exact in
// gaps (the answer is the transition ending the gap) and for repeated
// midnights (the earlier span wins).
qint64 ZoneComputerClock::midnightSeconds(QDate date) const {
  if (!date.isValid()) throw ArgumentError("date", "must be a valid date");
  const qint64 wallMidnight = (date.toJulianDay() - kEpochJulianDay) * kDaySeconds;
  const QDateTime from = QDateTime::fromSecsSinceEpoch(wallMidnight - kSearchWindow, Qt::UTC);
  const QDateTime to = QDateTime::fromSecsSinceEpoch(wallMidnight + kSearchWindow, Qt::UTC);
  if (!from.isValid() || !to.isValid()) {
    // Hundreds of millions of years away: no zone rules apply, read as UTC.
    return wallMidnight;
  }

  qint64 spanStart = from.toSecsSinceEpoch();
  const qint64 windowEnd = to.toSecsSinceEpoch();
  qint64 offset = 0;
  auto firstInSpan = [&](qint64 spanEnd) -> std::optional<qint64> {
    const qint64 candidate = std::max(spanStart, wallMidnight - offset);
    if (candidate < spanEnd) return candidate;
    return std::nullopt;
  };

  if (Offsets::covers(spanStart, windowEnd)) {
    std::size_t span = offsets_->spanOf(spanStart);
    offset = offsets_->spanOffset(span);
    for (++span; span < offsets_->spanCount() && offsets_->spanStart(span) < windowEnd; ++span) {
      if (const auto found = firstInSpan(offsets_->spanStart(span))) return *found;
      spanStart = offsets_->spanStart(span);
      offset = offsets_->spanOffset(span);
    }
    if (const auto found = firstInSpan(windowEnd)) return *found;
    return wallMidnight - offset;  // unreachable with real zone offsets
  }

  offset = zone_.offsetFromUtc(from);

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
