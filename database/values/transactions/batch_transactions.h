// What a batch over the register's selected rows did, and why it left a
// row out. The batches themselves are in
// database/access/transactions/batch_transactions.h.
#pragma once

#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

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

// Puts back what a batch did, in its own transaction; the result counts the
// rows or lines that changed after the batch and were left as they are.
using BatchUndo = std::function<QFuture<qint64>()>;

struct BatchOutcome {
  std::vector<qint64> changed{};
  std::vector<qint64> unchanged{};
  // In input order.
  std::vector<std::pair<qint64, BatchLeft>> left{};
  // Set exactly when `changed` is not empty.
  BatchUndo undo{};
  // Paste only: the copy of each id of `changed`, at its position.
  std::vector<qint64> created{};
};

}  // namespace pv
