#include "split/engine/expense_allocator.h"

#include <algorithm>
#include <string>

#include "split/engine/rounding.h"
#include "split/model/split_errors.h"

namespace pv {

namespace {

std::string text(const Decimal& amount) { return amount.toStdString(); }
std::string text(const QString& key) { return key.toStdString(); }

[[noreturn]] void refuse(const std::string& message) { throw SplitArgumentError(message); }

bool hasDuplicates(QStringList keys) {
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

Decimal paymentSum(const SplitExpense& expense) {
  Decimal sum;
  for (const Payment& payment : expense.payments) sum += payment.amount;
  return sum;
}

// Each payer's paid sum, in the order of the payer's first payment.
InsertionOrderedMap<Decimal> paidSums(const SplitExpense& expense) {
  InsertionOrderedMap<Decimal> paid;
  for (const Payment& payment : expense.payments) paid.add(payment.memberId, payment.amount);
  return paid;
}

}  // namespace

ExpenseAllocation ExpenseAllocator::allocate(const SplitExpense& expense) const {
  _validate(expense);
  const Decimal baseAmount = expense.baseAmount();
  const Rational base(baseAmount);

  Shares baseShares;
  switch (expense.method) {
    case SplitMethod::equal: baseShares = _equal(expense, base); break;
    case SplitMethod::weights: baseShares = _weights(expense, base); break;
    case SplitMethod::percentage: baseShares = _percentages(expense, base); break;
    case SplitMethod::exact: baseShares = _exact(expense, baseAmount); break;
    case SplitMethod::items: baseShares = _items(expense, baseAmount); break;
  }

  Shares combined = baseShares;
  for (const Adjustment& adjustment : expense.adjustments) {
    for (const auto& [key, share] : _allocateAdjustment(expense, adjustment, baseShares, base)) {
      combined.add(key, share);
    }
  }

  ExpenseAllocation allocation;
  allocation.shares = allocateMinorUnitsExactly(combined, expense.minorUnitDigits, expense.total);
  const InsertionOrderedMap<Decimal> paid = paidSums(expense);
  allocation.net.reserve(allocation.shares.size() + paid.size());
  for (const auto& [key, share] : allocation.shares) {
    const Decimal* sum = paid.find(key);
    allocation.net.set(key, (sum ? *sum : Decimal()) - share);
  }
  for (const auto& [key, sum] : paid) {
    if (!allocation.shares.contains(key)) allocation.net.set(key, sum);
  }
  return allocation;
}

void ExpenseAllocator::_validate(const SplitExpense& expense) {
  if (expense.participantIds.isEmpty()) refuse("an expense needs at least one participant");
  if (hasDuplicates(expense.participantIds)) refuse("duplicate participant ids");
  if (expense.total.signum() <= 0) refuse("total must be positive, got " + text(expense.total));
  const Decimal paid = paymentSum(expense);
  if (paid != expense.total) {
    refuse("payments (\u03a3=" + text(paid) + ") must sum to the total (" + text(expense.total) + ")");
  }
  const Decimal base = expense.baseAmount();
  if (base.isNegative()) refuse("adjustments exceed the total: base would be " + text(base));
  for (const Adjustment& adjustment : expense.adjustments) {
    if (adjustment.amount.isNegative()) refuse("adjustment amounts are positive; use kind=discount to subtract");
    if (adjustment.allocation == AdjustmentAllocation::specificMembers) {
      if (adjustment.specificMemberIds.isEmpty()) refuse("specificMembers allocation needs memberIds");
      for (const QString& key : adjustment.specificMemberIds) {
        if (!expense.participantIds.contains(key)) refuse("specific members must be participants");
      }
    }
    if (adjustment.allocation == AdjustmentAllocation::payerAbsorbs && expense.payments.empty()) {
      refuse("payerAbsorbs needs at least one payment");
    }
  }
}

ExpenseAllocator::Shares ExpenseAllocator::_equal(const SplitExpense& expense, const Rational& base) {
  return _spreadEqually(base, expense.participantIds);
}

ExpenseAllocator::Shares ExpenseAllocator::_weights(const SplitExpense& expense, const Rational& base) {
  Decimal sum;
  for (const QString& key : expense.participantIds) {
    const Decimal* weight = expense.weights.find(key);
    if (!weight || weight->isNegative()) refuse("weights method needs a non-negative weight for " + text(key));
    sum += *weight;
  }
  if (sum.isZero()) refuse("weights must not all be zero");
  const Rational perWeight = base / Rational(sum);
  Shares shares;
  shares.reserve(static_cast<std::size_t>(expense.participantIds.size()));
  for (const QString& key : expense.participantIds) shares.set(key, perWeight * Rational(*expense.weights.find(key)));
  return shares;
}

ExpenseAllocator::Shares ExpenseAllocator::_percentages(const SplitExpense& expense, const Rational& base) {
  Decimal sum;
  for (const QString& key : expense.participantIds) {
    const Decimal* percent = expense.percentages.find(key);
    if (!percent) refuse("percentage method needs a value for " + text(key));
    sum += *percent;
  }
  if (sum != Decimal(100)) refuse("percentages must sum to exactly 100, got " + text(sum));
  const Rational perPercent = base / Rational(100);
  Shares shares;
  shares.reserve(static_cast<std::size_t>(expense.participantIds.size()));
  for (const QString& key : expense.participantIds) {
    shares.set(key, perPercent * Rational(*expense.percentages.find(key)));
  }
  return shares;
}

ExpenseAllocator::Shares ExpenseAllocator::_exact(const SplitExpense& expense, const Decimal& base) {
  Decimal sum;
  for (const QString& key : expense.participantIds) {
    const Decimal* share = expense.exactShares.find(key);
    if (!share) refuse("exact method needs a share for " + text(key));
    sum += *share;
  }
  if (sum != base) refuse("exact shares (\u03a3=" + text(sum) + ") must equal the base amount (" + text(base) + ")");
  Shares shares;
  shares.reserve(static_cast<std::size_t>(expense.participantIds.size()));
  for (const QString& key : expense.participantIds) shares.set(key, Rational(*expense.exactShares.find(key)));
  return shares;
}

ExpenseAllocator::Shares ExpenseAllocator::_items(const SplitExpense& expense, const Decimal& base) {
  if (expense.items.empty()) refuse("items method needs at least one item");
  Decimal sum;
  for (const ExpenseItem& item : expense.items) sum += item.amount;
  if (sum != base) refuse("items (\u03a3=" + text(sum) + ") must equal the base amount (" + text(base) + ")");
  for (const ExpenseItem& item : expense.items) {
    for (const QString& key : item.assignedMemberIds) {
      if (!expense.participantIds.contains(key)) refuse("item " + text(item.uid) + " is assigned to a non-participant");
    }
  }
  Shares shares = _spreadEqually(Rational(), expense.participantIds);
  for (const ExpenseItem& item : expense.items) {
    const QStringList& assignees = item.assignedMemberIds.isEmpty() ? expense.participantIds : item.assignedMemberIds;
    for (const auto& [key, portion] : _spreadEqually(Rational(item.amount), assignees)) shares.add(key, portion);
  }
  return shares;
}

ExpenseAllocator::Shares ExpenseAllocator::_allocateAdjustment(const SplitExpense& expense,
                                                               const Adjustment& adjustment,
                                                               const Shares& baseShares, const Rational& base) {
  const Rational amount(adjustment.signedAmount());
  switch (adjustment.allocation) {
    case AdjustmentAllocation::proportional: {
      if (base.isZero()) return _spreadEqually(amount, expense.participantIds);
      const Rational perBase = amount / base;
      Shares shares;
      shares.reserve(baseShares.size());
      for (const auto& [key, share] : baseShares) shares.set(key, perBase * share);
      return shares;
    }
    case AdjustmentAllocation::equal: return _spreadEqually(amount, expense.participantIds);
    case AdjustmentAllocation::specificMembers: return _spreadEqually(amount, adjustment.specificMemberIds);
    case AdjustmentAllocation::payerAbsorbs: {
      const InsertionOrderedMap<Decimal> paid = paidSums(expense);
      const Rational perPaid = amount / Rational(paymentSum(expense));
      Shares shares;
      shares.reserve(paid.size());
      for (const auto& [key, sum] : paid) shares.set(key, perPaid * Rational(sum));
      return shares;
    }
  }
  return {};
}

// A member listed twice receives two portions.
ExpenseAllocator::Shares ExpenseAllocator::_spreadEqually(const Rational& amount, const QStringList& members) {
  const Rational portion = amount / Rational(static_cast<std::int64_t>(members.size()));
  Shares shares;
  shares.reserve(static_cast<std::size_t>(members.size()));
  for (const QString& key : members) shares.add(key, portion);
  return shares;
}

}  // namespace pv
