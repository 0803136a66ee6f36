// The amount formula language: numbers, + - * /, unary minus, parentheses and
// the account functions Balance("name"[; date or day]) and Interest("name").
// Parsing gives an immutable tree; evaluation is exact and asks a resolver for
// the functions. Nothing here throws on bad text: faults are values. Pure;
// callable from any thread (a resolver is only used during the call).
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/amount_ambiguity.h"
#include "core/decimal.h"

namespace pv {

class AmountFunctionResolver;
class AmountNode;
using AmountNodePtr = std::shared_ptr<const AmountNode>;

struct AmountNumber {
  Decimal value;
};

struct AmountBinary {
  char op;  // '+', '-', '*' or '/'
  AmountNodePtr left;
  AmountNodePtr right;
};

struct AmountNegation {
  AmountNodePtr operand;
};

// A parenthesised expression, kept so that printing gives the parentheses back.
struct AmountGroup {
  AmountNodePtr inner;
};

enum class AmountFunctionName { balance, interest };

// Balance has at most one of date and day; Interest has neither.
struct AmountCall {
  AmountFunctionName name;
  QString account;              // as written between the double quotes
  std::optional<QString> date;  // a quoted date, as the date check kept it
  AmountNodePtr day;            // the day-of-month argument, or null
  std::optional<QString> dayText;  // the day argument's source text, trimmed
};

class AmountNode {
 public:
  using Kind = std::variant<AmountNumber, AmountBinary, AmountNegation, AmountGroup, AmountCall>;

  explicit AmountNode(Kind kind) : kind_(std::move(kind)) {}
  [[nodiscard]] static AmountNodePtr make(Kind kind) {
    return std::make_shared<const AmountNode>(std::move(kind));
  }

  [[nodiscard]] const Kind& kind() const noexcept { return kind_; }
  template <class T>
  [[nodiscard]] const T* as() const noexcept {
    return std::get_if<T>(&kind_);
  }

  // Deep structural equality. A call's dayText is where its day came from, not
  // part of what the tree computes, so it is not compared: a printed tree
  // parses back equal even when the day was typed with spaces.
  friend bool operator==(const AmountNode& a, const AmountNode& b);

 private:
  Kind kind_;
};

// "Balance" or "Interest".
[[nodiscard]] QString amountFunctionNameText(AmountFunctionName name);

// Why a text could not be parsed or evaluated (declared order is kept).
enum class AmountExpressionFault {
  notCalculable,
  ambiguous,
  unknownAccount,
  ambiguousAccountName,
  otherCurrency,
  badDate,
};

// The value's name, as callers use it ("unknownAccount").
[[nodiscard]] QString amountExpressionFaultName(AmountExpressionFault fault);

// A fault with its payload: `text` for the account and date faults (and what
// a resolver gave), `ambiguity` for `ambiguous`.
struct AmountFormulaFault {
  AmountExpressionFault fault = AmountExpressionFault::notCalculable;
  std::optional<QString> text;
  std::optional<AmountAmbiguity> ambiguity;

  friend bool operator==(const AmountFormulaFault&, const AmountFormulaFault&) = default;
};

using AmountFormulaParse = std::variant<AmountNodePtr, AmountFormulaFault>;
using AmountExpressionResult = std::variant<Decimal, AmountFormulaFault>;

// Reads the number tokens (runs of 0-9 "." ","), e.g. in the user's marks.
class AmountTokenReader {
 public:
  virtual ~AmountTokenReader();
  // The token's value, or none when it is no number.
  [[nodiscard]] virtual std::optional<Decimal> read(QStringView token) const = 0;
  // How the token could be read two ways, or none.
  [[nodiscard]] virtual std::optional<AmountAmbiguity> ambiguity(QStringView token) const = 0;
};

// Checks a quoted date argument: the text to keep, or none to reject it.
using AmountDateCheck = std::function<std::optional<QString>(const QString&)>;

// Texts longer than this (after trimming) are refused, as are deeper nestings.
inline constexpr qsizetype kMaxAmountFormulaLength = 256;
inline constexpr int kMaxAmountFormulaDepth = 32;

// `commaSeparatesArguments` lets "," stand besides ";" between Balance's
// arguments; `refusesAmbiguity` turns a two-way number token into the fault
// `ambiguous`. An empty `canonicalDate` keeps quoted dates as written.
[[nodiscard]] AmountFormulaParse parseAmountFormula(const QString& text, const AmountTokenReader& reader,
                                                    bool commaSeparatesArguments, bool refusesAmbiguity,
                                                    const AmountDateCheck& canonicalDate = {});

// Exact evaluation, then rounding half away from zero to `places` (10 when
// none; a negative number is a programming fault and throws ArgumentError).
// A call without a resolver is `notCalculable`. `resolver` may be null and is
// used only during the call.
[[nodiscard]] AmountExpressionResult evaluateAmountNode(const AmountNode& tree, std::optional<int> places,
                                                        AmountFunctionResolver* resolver);

// Parses and evaluates in one step; a parse fault is the result's fault.
[[nodiscard]] AmountExpressionResult evaluateAmountExpression(const QString& text, const AmountTokenReader& reader,
                                                              bool commaSeparatesArguments, std::optional<int> places,
                                                              AmountFunctionResolver* resolver, bool refusesAmbiguity);

struct AmountPrintStyle {
  QString decimalMark = QStringLiteral(".");        // replaces the first "." of each number
  QString argumentSeparator = QStringLiteral(",");  // between Balance's arguments
};

// The tree as text, without spaces: (1+2.5)*Interest("A").
[[nodiscard]] QString printAmountNode(const AmountNode& tree, const AmountPrintStyle& style = {});

// True when a call appears anywhere in the tree, day arguments included.
[[nodiscard]] bool amountNodeHasCall(const AmountNode& tree);

}  // namespace pv
