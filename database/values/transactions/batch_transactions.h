// Why a batch over the register's selected rows left a row out. The
// batches themselves are in database/access/transactions/batch_transactions.h.
#pragma once

#include <QString>

namespace pv {

// Why a batch left a row out, in the order the register lists them.
enum class BatchLeft {
  tradeCashEntry,
  otherAccountsSplitLine,
  splitTransaction,
  transferHasNoPayee,
  transferNotInThisAccount,
  splitTransfersToTarget,
  transferToItsOtherEnd,
  alreadyThere,
  bankFeedRow,
  otherPortfolio,
  gone,
};

// "BatchLeft." and the value's name.
[[nodiscard]] QString textFormOf(BatchLeft reason);

}  // namespace pv
