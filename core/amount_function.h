// The resolver through which an amount formula's Balance and Interest calls
// reach ledger data. Later subsystems implement it over their own data; the
// formula evaluator only asks and passes answers through.
#pragma once

#include <QString>
#include <optional>
#include <variant>

#include "core/amount_expression.h"
#include "core/decimal.h"

namespace pv {

struct FunctionValue {
  Decimal value;
};

// Ends the evaluation with this fault; `text` is usually the account name or
// the date text the fault is about.
struct FunctionFault {
  AmountExpressionFault fault = AmountExpressionFault::notCalculable;
  std::optional<QString> text;
};

using FunctionAnswer = std::variant<FunctionValue, FunctionFault>;

class AmountFunctionResolver {
 public:
  virtual ~AmountFunctionResolver();

  // Both answer `notCalculable` unless overridden, so a resolver may offer
  // only one of the functions.
  // Interest("account").
  [[nodiscard]] virtual FunctionAnswer interest(const QString& account);
  // Balance("account") with no argument, a quoted date or a day of the month
  // (1 to 31, checked before the resolver is asked).
  [[nodiscard]] virtual FunctionAnswer balance(const QString& account, const std::optional<QString>& date,
                                               std::optional<int> day);
};

}  // namespace pv
