// A transaction row as one account sees it: a transfer is one row that
// leaves `account_id` and arrives in `transfer_account_id`, each side with its
// own clearing state and possibly its own amount. Pure; safe on any thread.
#pragma once

#include <QtGlobal>

#include <optional>

#include "core/decimal.h"
#include "core/enums.h"

namespace pv {

struct Transaction;

enum class MoneyDirection { arrives, leaves };
// The column that holds the clearing state of one side, and so the column a
// state change made from that account writes.
enum class StateColumn { state, transferState };

struct TransactionSide {
  TransactionType type = TransactionType::withdrawal;  // unknown codes read as withdrawal
  MoneyDirection direction = MoneyDirection::leaves;
  Decimal amount;  // a magnitude
  TransactionState state = TransactionState::uncleared;
  StateColumn stateColumn = StateColumn::state;
  std::optional<qint64> otherAccountId;  // the other account of a transfer
};

// The row from the side of `accountId`. A transfer seen from any account other
// than its `account_id` is the arriving side; every other row is read in its
// `account_id`.
[[nodiscard]] TransactionSide transactionSide(const Transaction& row, qint64 accountId);

}  // namespace pv
