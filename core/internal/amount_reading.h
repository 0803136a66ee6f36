// The typed-amount steps shared by the amount rules of core/: sanitising for
// the marks, the token reader of typed formulas and their evaluation. Defined
// in amount_parsing.cpp. Not for use outside core/.
#pragma once

#include <QString>
#include <optional>

#include "core/amount_expression.h"
#include "core/money.h"

namespace pv {

// The text rewritten so that "." is its decimal point and group marks are
// gone, as far as the marks tell; the decimal parse then judges it.
[[nodiscard]] QString sanitizeAmountText(const QString& text, const std::optional<NumberMarks>& marks);

// Reads number tokens typed in the user's marks; answers ambiguity for a field
// with `places` decimals.
class FieldTokenReader final : public AmountTokenReader {
 public:
  FieldTokenReader(NumberMarks marks, std::optional<int> places)
      : marks_(std::move(marks)), places_(places) {}
  [[nodiscard]] std::optional<Decimal> read(QStringView token) const override;
  [[nodiscard]] std::optional<AmountAmbiguity> ambiguity(QStringView token) const override;

 private:
  NumberMarks marks_;
  std::optional<int> places_;
};

// A typed calculation or formula: parsed with the field reader at
// `readerPlaces` ("," separates arguments unless it is the decimal mark),
// evaluated with `functions` and rounded to `roundingPlaces` (10 when none).
[[nodiscard]] AmountExpressionResult evaluateTypedAmount(const QString& text, const NumberMarks& marks,
                                                         std::optional<int> readerPlaces,
                                                         std::optional<int> roundingPlaces,
                                                         AmountFunctionResolver* functions, bool refusesAmbiguity);

}  // namespace pv
