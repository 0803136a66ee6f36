// The parts of the next-date decision that look at the old series: its last
// occurrence before a day, and whether a day lies on a half-month chain.
// Pure; any thread.
#pragma once

#include <QDate>
#include <QtGlobal>

#include <optional>

namespace pv {

class ComputerClock;

// The search for the old series' floor looks back this far from the day,
// in seconds from its local midnight: longer than the longest period (two
// years).
inline constexpr qint64 kOldSeriesWindowSeconds = qint64{800} * 86400;

// The local day on which the search window before `before` begins: the
// moment kOldSeriesWindowSeconds before its local midnight.
[[nodiscard]] QDate oldSeriesWindowStart(QDate before, const ComputerClock& clock);

// The last occurrence before `before` of the series anchored on `anchor`
// with the stored frequency code (an unknown code reads as monthly): the
// anchor itself when nothing later comes before `before`; none when the
// anchor is not before it.
[[nodiscard]] std::optional<QDate> oldSeriesFloorBefore(QDate before, QDate anchor, qint64 frequencyCode,
                                                        const ComputerClock& clock);

// Whether `day` is an occurrence of the twice-a-month series anchored on
// `anchor`.
[[nodiscard]] bool isOnTwiceAMonthChain(QDate anchor, QDate day);

}  // namespace pv
