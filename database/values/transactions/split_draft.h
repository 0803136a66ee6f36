// One split line to write: of a transaction (its row in transaction_splits)
// or of a schedule (a line of its children text). Only schedule lines carry
// the two formula texts.
#pragma once

#include <QString>

#include <optional>

#include "core/decimal.h"

namespace pv {

struct SplitDraft {
  std::optional<qint64> categoryId{};
  // A line that moves money to another account.
  std::optional<qint64> transferAccountId{};
  Decimal amount{};
  QString comment{};
  std::optional<QString> amountExpression{};
  std::optional<QString> transferAmountExpression{};

  friend bool operator==(const SplitDraft&, const SplitDraft&) = default;
};

}  // namespace pv
