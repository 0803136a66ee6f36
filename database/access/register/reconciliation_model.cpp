#include "database/access/register/reconciliation_model.h"

#include "database/access/register/register_rows.h"

namespace pv {

std::vector<RegisterRow> reconcileCandidates(const std::vector<RegisterRow>& rows) {
  std::vector<RegisterRow> candidates;
  for (const RegisterRow& row : rows) {
    if (row.id < 0 || row.isBill || isBillRowId(row.id) || row.state == TransactionState::reconciled) continue;
    candidates.push_back(row);
  }
  return candidates;
}

TickedIds defaultTicked(const std::vector<RegisterRow>& candidates) {
  TickedIds ticked;
  for (const RegisterRow& row : candidates) {
    if (row.state == TransactionState::cleared) ticked.insert(row.id);
  }
  return ticked;
}

TickedIds tickAll(const std::vector<RegisterRow>& candidates) {
  TickedIds ticked;
  for (const RegisterRow& row : candidates) ticked.insert(row.id);
  return ticked;
}

ReconcileTotals reconcileTotals(const Decimal& startingBalance, const std::vector<RegisterRow>& candidates,
                                const Decimal& statementBalance, const TickedIds& ticked) {
  Decimal cleared = startingBalance;
  for (const RegisterRow& row : candidates) {
    if (!ticked.contains(row.id)) continue;
    cleared += row.deposit;
    cleared -= row.withdrawal;
  }
  Decimal difference = statementBalance - cleared;
  return {std::move(cleared), std::move(difference)};
}

ReconcileSides splitReconcileSides(const std::vector<RegisterRow>& candidates, const TickedIds& ticked) {
  ReconcileSides sides;
  for (const RegisterRow& row : candidates) {
    if (!ticked.contains(row.id)) continue;
    // An arriving transfer is told by its direction, not by a deposit above
    // zero: one of amount zero would otherwise mark the sending account's
    // side and stay a candidate here.
    (row.isTransfer && row.incoming ? sides.destSide : sides.sourceSide).insert(row.id);
  }
  return sides;
}

}  // namespace pv
