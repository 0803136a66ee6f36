// Formatting of amounts for display and for editable fields, with the user's
// number marks. Pure functions; callable from any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/decimal.h"

namespace pv {

// The decimal mark and the group mark; an empty group mark means no grouping.
struct NumberMarks {
  QString decimal = QStringLiteral(".");
  QString group = QStringLiteral(",");

  friend bool operator==(const NumberMarks&, const NumberMarks&) = default;
};

// The display text: sign, symbol, grouped integer part, decimal mark and
// exactly `decimalPlaces` digits, rounded half away from zero. An amount that
// rounds to zero shows no minus sign. A symbol ending in a letter is followed
// by a space (CHF 1,234.50); an empty symbol shows the number alone.
[[nodiscard]] QString formatAmount(const Decimal& amount, int decimalPlaces = 2,
                                   const NumberMarks& marks = {},
                                   const QString& symbol = QStringLiteral("$"));

// The text put into an amount field: the shortest plain text (or exactly
// `decimalPlaces` digits when given), with the decimal mark; no grouping.
[[nodiscard]] QString amountEntryText(const Decimal& amount, const NumberMarks& marks,
                                      std::optional<int> decimalPlaces = std::nullopt);

// `text` with its first "." replaced by the decimal mark.
[[nodiscard]] QString withDecimalMark(const QString& text, const NumberMarks& marks);

// A whole number with group marks: "-" for a negative value, then the digits
// of its absolute value grouped.
[[nodiscard]] QString groupedInt(std::int64_t value, const NumberMarks& marks);

}  // namespace pv
