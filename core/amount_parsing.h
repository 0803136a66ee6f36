// Reading amounts as users type them, in their number marks: 1,234.56,
// 1.234,56, 12,5, small calculations (100/3 + 2) and account formulas.
// Nothing here throws on bad text; an unreadable amount gives none. Pure;
// callable from any thread (a resolver is only used during the call).
#pragma once

#include <QString>
#include <optional>

#include "core/amount_ambiguity.h"
#include "core/decimal.h"
#include "core/money.h"

namespace pv {

class AmountFunctionResolver;

struct AmountParseOptions {
  std::optional<int> decimalPlaces = std::nullopt;  // rounding of a calculation; none: 10 places
  bool expression = false;           // evaluate texts that look like calculations
  AmountFunctionResolver* functions = nullptr;  // answers Balance/Interest; may be null
};

// The amount, or none for blank or unreadable text. Absent marks read the
// text leniently ("." decimal unless the text says otherwise); a calculation
// needs marks. Calculations accept ambiguous numbers.
[[nodiscard]] std::optional<Decimal> parseAmount(const QString& text, const std::optional<NumberMarks>& marks,
                                                 const AmountParseOptions& options = {});

// How the text could be read two ways in a field with `places` decimals (none
// when places are 2 or fewer, or marks are absent).
[[nodiscard]] std::optional<AmountAmbiguity> amountAmbiguity(const QString& text,
                                                             const std::optional<NumberMarks>& marks,
                                                             std::optional<int> places);

struct UnderstoodAmountOptions {
  bool absolute = false;          // show the value without its sign
  bool expression = false;        // evaluate texts that look like calculations
  AmountFunctionResolver* functions = nullptr;
  bool refusesAmbiguity = true;   // show nothing for a text that reads two ways
};

// The line under an amount field, "= 1,234.50", or none. The typed digits are
// never cut: at least the value's own fraction digits are shown.
[[nodiscard]] std::optional<QString> understoodAmount(const QString& text, const std::optional<NumberMarks>& marks,
                                                      std::optional<int> decimalPlaces,
                                                      const UnderstoodAmountOptions& options = {});

struct ExpressionResultOptions {
  bool absolute = false;              // also replace a typed negative by its magnitude
  std::optional<int> decimalPlaces = std::nullopt;   // places of the result; none: shortest text
  AmountFunctionResolver* functions = nullptr;
};

// The text that replaces a field's contents when the user leaves it (a
// calculation's result as entry text), or none when the typed text stays.
[[nodiscard]] std::optional<QString> expressionResultText(const QString& text, const NumberMarks& marks,
                                                          const ExpressionResultOptions& options = {});

// The amount of a search field's text: currency signs and codes dropped, and
// with "," as decimal mark, space-grouped digits accepted. None otherwise.
[[nodiscard]] std::optional<Decimal> parseAmountQuery(const QString& text, const NumberMarks& marks);

// True for texts holding "+", "*", "/", "(", ")", or a minus ("-" or "−")
// after the first character: -5 is a number, 5-3 a calculation.
[[nodiscard]] bool looksLikeAmountExpression(const QString& text);

}  // namespace pv
