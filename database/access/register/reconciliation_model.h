// The arithmetic and the selection rules of reconciling one account against
// a statement, over the account's register lines; the totals and sides they
// give are in database/values/register/reconciliation_model.h. Pure; any
// thread.
#pragma once

#include <vector>

#include "core/decimal.h"
#include "database/values/register/reconciliation_model.h"
#include "database/values/register/register_rows.h"

namespace pv {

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
