// Reads the amount typed into the settle-up sheet: an amount that can be
// read two ways is refused with the ambiguity's message, an unreadable,
// zero or negative one with "Enter a valid amount". Pure; any thread.
#pragma once

#include <QString>

#include <variant>

#include "core/decimal.h"
#include "split/state/split_number_marks.h"

namespace pv {

// The positive amount, or the failure line's text.
[[nodiscard]] std::variant<Decimal, QString> readSettleUpAmount(const QString& text, const SplitNumberMarks& marks,
                                                                const QString& currency);

}  // namespace pv
