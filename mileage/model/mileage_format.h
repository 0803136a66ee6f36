// Distances, odometer readings and clock times as the mileage screens show
// and take them. Distances are kept in metres; miles are for display and
// input only. Pure functions; any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

#include "core/decimal.h"

namespace pv {
struct NumberMarks;
}

namespace pv::mileage {

// 1609.344, exact.
[[nodiscard]] const Decimal& metersPerMile();

// miles × 1609.344, exact.
[[nodiscard]] Decimal milesToMeters(const Decimal& miles);
// metres ÷ 1609.344: exact when the quotient terminates, else cut toward
// zero to 2 places (1000 m is 0.62).
[[nodiscard]] Decimal metersToMiles(const Decimal& meters);

// The miles in their shortest form with the decimal mark, then " mi".
[[nodiscard]] QString formatMiles(const Decimal& meters, const NumberMarks& marks);

// "Odometer 12345.6 → 12360.2 (+14.6)", or with one reading "Odometer " and
// that reading; none without either. A reading that went down shows its
// difference with a minus sign alone.
[[nodiscard]] std::optional<QString> odometerLabel(const std::optional<Decimal>& end, const NumberMarks& marks,
                                                   const std::optional<Decimal>& start = std::nullopt);

// The moment's local time on a 12-hour clock: "12:30 PM", "9:05 AM"; empty
// for a moment that is not valid.
[[nodiscard]] QString formatClockTime(const QDateTime& moment);

// The start's clock time alone when the end shows the same, else both
// joined by " – "; a moment that is not valid is left out.
[[nodiscard]] QString tripTimeLabel(const QDateTime& start, const QDateTime& end);

}  // namespace pv::mileage
