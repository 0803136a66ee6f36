// The text form of split moments in stored records: ISO-8601 in UTC,
// "2024-03-30T12:00:00.000Z", with three more digits when the microseconds
// are not zero. Pure; safe from any thread.
#pragma once

#include <QString>

#include <optional>

#include "split/model/split_moment.h"

namespace pv {

[[nodiscard]] QString splitMomentText(SplitMoment moment);
// Any ISO-8601 date or date-time ("2024-03-30", "20240330T1200+0100",
// "2024-03-30 12:00:00.1234567Z"); one without a zone is local time, past six
// fraction digits are cut. None for any other text, an impossible date or
// time, or a moment outside SplitMoment's range.
[[nodiscard]] std::optional<SplitMoment> parseSplitMoment(const QString& text);

}  // namespace pv
