#include "database/schema/ledger_codes.h"

#include <limits>

namespace pv {
namespace {

// A stored integer is 64 bits wide while the code lists take an int; a value
// outside int is no code of any list and must not wrap onto one.
std::optional<int> asCode(std::optional<qint64> stored) {
  if (!stored || *stored < std::numeric_limits<int>::min() || *stored > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(*stored);
}

}  // namespace

TransactionType transactionTypeOfCode(qint64 code) {
  const std::optional<int> value = asCode(code);
  return value ? fromCode<TransactionType>(*value) : TransactionType::withdrawal;
}

TransactionState transactionStateOfCode(std::optional<qint64> code) {
  const std::optional<int> value = asCode(code);
  return value ? fromCode<TransactionState>(*value) : TransactionState::uncleared;
}

std::optional<AccountType> accountTypeOfCode(std::optional<qint64> code) {
  return fromCodeOrNull<AccountType>(asCode(code));
}

BudgetPeriod budgetPeriodOfCode(std::optional<qint64> code) {
  return budgetPeriodOf(asCode(code));
}

}  // namespace pv
