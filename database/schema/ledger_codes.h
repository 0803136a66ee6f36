// Reading the code columns of ledger rows. A row keeps the raw stored
// integer; these give its meaning, with the fallback of each code list for a
// value the list does not hold, so an unknown code never fails a read. Pure.
#pragma once

#include <QtGlobal>

#include <optional>

#include "core/budget_period.h"
#include "core/enums.h"

namespace pv {

// `type` of transactions and schedules: any unknown code is a withdrawal.
[[nodiscard]] TransactionType transactionTypeOfCode(qint64 code);
// `state` and `transfer_state` of transactions: NULL and unknown codes are uncleared.
[[nodiscard]] TransactionState transactionStateOfCode(std::optional<qint64> code);
// `account_type` of accounts: no type for NULL and for an unknown code.
[[nodiscard]] std::optional<AccountType> accountTypeOfCode(std::optional<qint64> code);
// `budget_period` of categories: NULL and unknown codes are one month.
[[nodiscard]] BudgetPeriod budgetPeriodOfCode(std::optional<qint64> code);

}  // namespace pv
