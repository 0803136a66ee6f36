#include "core/amount_function.h"

namespace pv {

AmountFunctionResolver::~AmountFunctionResolver() = default;

FunctionAnswer AmountFunctionResolver::interest(const QString& /*account*/) {
  return FunctionFault{AmountExpressionFault::notCalculable, std::nullopt};
}

FunctionAnswer AmountFunctionResolver::balance(const QString& /*account*/, const std::optional<QString>& /*date*/,
                                               std::optional<int> /*day*/) {
  return FunctionFault{AmountExpressionFault::notCalculable, std::nullopt};
}

}  // namespace pv
