// Who owes whom, per currency, over the live expenses and settle-ups; and
// where each member stands counting expenses only. Debts are netted per pair
// and per currency, never along a chain nor across currencies. Stateless;
// every call recomputes from its lists.
#pragma once

#include <QString>
#include <vector>

#include "core/decimal.h"
#include "split/engine/expense_allocator.h"
#include "split/model/expense_allocation.h"
#include "split/model/insertion_ordered_map.h"
#include "split/model/settlement.h"
#include "split/model/split_expense.h"
#include "split/model/transfer.h"

namespace pv {

class BalanceEngine {
 public:
  // The transfers that settle one expense; debtors in ascending key order.
  [[nodiscard]] std::vector<Transfer> expenseDebts(const ExpenseAllocation& allocation, int minorUnitDigits) const;
  // Currency code to the transfers still open in it, sorted by from, then to.
  // A refusal of any live expense ends the whole computation; a settle-up
  // from a member to itself moves nothing.
  [[nodiscard]] InsertionOrderedMap<std::vector<Transfer>> pairBalances(const std::vector<SplitExpense>& expenses,
                                                                        const std::vector<Settlement>& settlements) const;
  // Currency code to each member's summed net over the live expenses.
  [[nodiscard]] InsertionOrderedMap<InsertionOrderedMap<Decimal>> netPositions(
      const std::vector<SplitExpense>& expenses) const;
  [[nodiscard]] InsertionOrderedMap<Decimal> shareSnapshot(const std::vector<SplitExpense>& expenses,
                                                           const QString& currency) const;
  // Of the first live expense in that currency; 2 when there is none.
  [[nodiscard]] static int minorUnitDigitsFor(const std::vector<SplitExpense>& expenses, const QString& currency);

 private:
  ExpenseAllocator allocator_;
};

}  // namespace pv
