#include "database/schema/transaction_side.h"

#include "database/schema/ledger_codes.h"
#include "database/tables/transactions_table.h"

namespace pv {

TransactionSide transactionSide(const Transaction& row, qint64 accountId) {
  TransactionSide side;
  side.type = transactionTypeOfCode(row.type);
  // Writers store magnitudes; readers take the absolute value all the same.
  if (side.type == TransactionType::transfer && accountId != row.accountId) {
    side.direction = MoneyDirection::arrives;
    side.amount = row.transferAmount.value_or(row.amount).abs();
    side.state = transactionStateOfCode(row.transferState);
    side.stateColumn = StateColumn::transferState;
    side.otherAccountId = row.accountId;
    return side;
  }
  side.amount = row.amount.abs();
  side.state = transactionStateOfCode(row.state);
  side.stateColumn = StateColumn::state;
  if (side.type == TransactionType::transfer) {
    side.direction = MoneyDirection::leaves;
    side.otherAccountId = row.transferAccountId;
  } else {
    side.direction = side.type == TransactionType::deposit ? MoneyDirection::arrives : MoneyDirection::leaves;
  }
  return side;
}

}  // namespace pv
