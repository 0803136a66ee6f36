// Amounts as the legacy edition's data and its earlier imports hold them.
// Pure; callable from any thread.
#pragma once

#include <QString>
#include <optional>

#include "core/decimal.h"

namespace pv {

// The value through the nearest double and back through that double's
// shortest decimal text (std::to_chars, which no locale changes): the rule
// by which amounts stored by earlier imports are compared with a fresh
// reading. A value beyond the double range is given back as it is.
[[nodiscard]] Decimal byTheImportRule(const Decimal& value);

// The trimmed text as a number: ASCII digits with an optional sign and an
// optional point with digits, or digits with an optional sign, a comma and
// one or two digits (the comma read as a point); else none.
[[nodiscard]] std::optional<Decimal> plainNumberExpression(const QString& text);

}  // namespace pv
