// Divides one expense between its members: exact fractions throughout, then
// whole minor units that add up to the total. Stateless; safe from any thread.
#pragma once

#include <QStringList>

#include "core/decimal.h"
#include "core/rational.h"
#include "split/model/expense_allocation.h"
#include "split/model/insertion_ordered_map.h"
#include "split/model/split_expense.h"

namespace pv {

class ExpenseAllocator {
 public:
  // Throws SplitArgumentError with the rule the expense breaks (nothing is
  // returned), or SplitStateError when the shares fail to add up.
  [[nodiscard]] ExpenseAllocation allocate(const SplitExpense& expense) const;

 private:
  using Shares = InsertionOrderedMap<Rational>;

  static void _validate(const SplitExpense& expense);
  static Shares _equal(const SplitExpense& expense, const Rational& base);
  static Shares _weights(const SplitExpense& expense, const Rational& base);
  static Shares _percentages(const SplitExpense& expense, const Rational& base);
  static Shares _exact(const SplitExpense& expense, const Decimal& base);
  static Shares _items(const SplitExpense& expense, const Decimal& base);
  static Shares _allocateAdjustment(const SplitExpense& expense, const Adjustment& adjustment,
                                    const Shares& baseShares, const Rational& base);
  static Shares _spreadEqually(const Rational& amount, const QStringList& members);
};

}  // namespace pv
