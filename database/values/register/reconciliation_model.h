// The values of reconciling one account against a statement: the ticked
// transactions, the totals and the two sides of the ticked ones. The rules
// that make them are in database/access/register/reconciliation_model.h.
#pragma once

#include <QtGlobal>

#include <set>

#include "core/decimal.h"

namespace pv {

using TickedIds = std::set<qint64>;

struct ReconcileTotals {
  Decimal cleared{};     // the starting balance plus the net of the ticked candidates
  Decimal difference{};  // the statement's ending balance minus cleared

  [[nodiscard]] bool isBalanced() const noexcept { return difference.isZero(); }
  friend bool operator==(const ReconcileTotals&, const ReconcileTotals&) = default;
};

// The ticked transactions by the side of them that is reconciled.
struct ReconcileSides {
  TickedIds destSide{};    // transfers into the account: their transfer state
  TickedIds sourceSide{};  // every other row: the transaction's own state
  friend bool operator==(const ReconcileSides&, const ReconcileSides&) = default;
};

}  // namespace pv
