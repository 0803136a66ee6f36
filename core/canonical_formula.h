// Stored amount formulas. A formula typed in the user's marks is kept in one
// canonical text that no locale changes: no spaces, "." as decimal mark, no
// group marks, "," between Balance's arguments, at most 256 characters, and
// only when it calls a function (plain arithmetic is stored as its result).
// Pure; callable from any thread.
#pragma once

#include <QString>
#include <optional>

#include "core/amount_expression.h"
#include "core/money.h"

namespace pv {

class AmountFunctionResolver;

// Empty (no fault, no text: nothing to keep as a formula), a canonical text,
// or a fault.
struct CanonicalFormula {
  std::optional<AmountExpressionFault> fault;
  std::optional<QString> text;
  std::optional<QString> faultText;  // the fault's text when it has one

  [[nodiscard]] bool isEmpty() const { return !fault && !text; }
  friend bool operator==(const CanonicalFormula&, const CanonicalFormula&) = default;
};

// Reads canonical number tokens: plain decimals; a token holding "," is none.
class CanonicalAmountReader final : public AmountTokenReader {
 public:
  [[nodiscard]] std::optional<Decimal> read(QStringView token) const override;
  [[nodiscard]] std::optional<AmountAmbiguity> ambiguity(QStringView token) const override;
};

// The typed formula in canonical form. Ambiguous numbers are refused at the
// field's `decimalPlaces`; `dateCheck` keeps or rejects quoted dates.
[[nodiscard]] CanonicalFormula canonicalAmountFormula(const QString& typed, const AmountDateCheck& dateCheck,
                                                      const NumberMarks& marks,
                                                      std::optional<int> decimalPlaces = std::nullopt);

// Evaluates a stored formula, rounded half away from zero to `places`.
[[nodiscard]] AmountExpressionResult evaluateCanonicalFormula(const QString& canonical, int places,
                                                              AmountFunctionResolver* resolver);

// The stored formula in the user's marks (";" between arguments when "," is
// the decimal mark), or none when it does not parse.
[[nodiscard]] std::optional<QString> formulaTextForField(const QString& canonical, const NumberMarks& marks);

// A formula from the legacy edition's data in canonical form; none when its
// number format cannot be told, or it is no formula with a function call.
[[nodiscard]] std::optional<QString> canonicalFormulaOfBrackelText(const QString& legacy);

// The formula with every call naming `oldName` (ignoring case) renamed to
// `newName`; none when nothing changes, the text does not parse, or the new
// name holds a double quote (which a formula cannot write).
[[nodiscard]] std::optional<QString> renameAccountInFormula(const QString& canonical, const QString& oldName,
                                                            const QString& newName);

// The date check for yyyy-mm-dd texts naming a real calendar date (2023-02-29
// is none): the trimmed text, or none.
[[nodiscard]] std::optional<QString> isoDayOrNull(const QString& text);

}  // namespace pv
