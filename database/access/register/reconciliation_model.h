// The arithmetic and the selection rules of reconciling one account against
// a statement, over the account's register lines. Pure; any thread.
#pragma once

#include <QtGlobal>

#include <set>
#include <vector>

#include "core/decimal.h"
#include "database/access/register/register_rows.h"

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

// The lines that can be reconciled, in the order given: transactions (no
// split-transfer lines of other accounts, no bill lines) whose state seen
// from the account is not reconciled.
[[nodiscard]] std::vector<RegisterRow> reconcileCandidates(const std::vector<RegisterRow>& rows);

// The ids of the cleared candidates.
[[nodiscard]] TickedIds defaultTicked(const std::vector<RegisterRow>& candidates);
[[nodiscard]] TickedIds tickAll(const std::vector<RegisterRow>& candidates);

// Ticked ids that belong to no candidate are ignored.
[[nodiscard]] ReconcileTotals reconcileTotals(const Decimal& startingBalance,
                                              const std::vector<RegisterRow>& candidates,
                                              const Decimal& statementBalance, const TickedIds& ticked);
[[nodiscard]] ReconcileSides splitReconcileSides(const std::vector<RegisterRow>& candidates, const TickedIds& ticked);

}  // namespace pv
