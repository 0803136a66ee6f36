// Reading the calculators' fields. Pure; never throws.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace pv {

struct NumberMarks;

// Trimmed empty text is 0; otherwise the text read as an amount in the
// user's marks (no calculations), as a double. Text that is no amount, and
// an amount beyond the range of a double, give nothing.
[[nodiscard]] std::optional<double> parseCalcNumber(const QString& text, const NumberMarks& marks);

// Trimmed empty text is 0; otherwise one optional sign and ASCII digits
// ("^[+-]?[0-9]+$"), read as a 64-bit integer. Other text, and a number
// out of range, give nothing.
[[nodiscard]] std::optional<std::int64_t> parseCalcInt(const QString& text);

}  // namespace pv
