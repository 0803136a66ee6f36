// Reading the calculators' fields. Pure; never throws.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace pv {

// Trimmed empty text is 0; otherwise one optional sign and ASCII digits
// ("^[+-]?[0-9]+$"), read as a 64-bit integer. Other text, and a number
// out of range, give nothing.
[[nodiscard]] std::optional<std::int64_t> parseCalcInt(const QString& text);

}  // namespace pv
