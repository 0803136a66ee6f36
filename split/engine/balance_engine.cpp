#include "split/engine/balance_engine.h"

#include <algorithm>

#include "core/rational.h"
#include "split/engine/rounding.h"

namespace pv {

namespace {

// What `smaller` owes `larger` (the two in character-code order); negative
// when `larger` owes `smaller`. Kept as two keys, not a joined text, so that
// no key can be split wrongly.
struct PairBalance {
  QString smaller;
  QString larger;
  Decimal owed;
};
using PairMap = std::vector<PairBalance>;

struct Stake {
  QString key;
  Decimal amount;
};

bool byKey(const Stake& a, const Stake& b) { return a.key < b.key; }

// A debt from a member to itself, which only a damaged settlement names,
// moves no money and opens the currency alone.
void addDebt(InsertionOrderedMap<PairMap>& balances, const QString& currency, const QString& from,
             const QString& to, const Decimal& amount) {
  PairMap& pairs = balances.entry(currency);
  if (from == to) return;
  const bool forward = from < to;
  const QString& smaller = forward ? from : to;
  const QString& larger = forward ? to : from;
  const Decimal owed = forward ? amount : -amount;
  for (PairBalance& pair : pairs) {
    if (pair.smaller == smaller && pair.larger == larger) {
      pair.owed += owed;
      return;
    }
  }
  pairs.push_back({smaller, larger, owed});
}

}  // namespace

std::vector<Transfer> BalanceEngine::expenseDebts(const ExpenseAllocation& allocation, int minorUnitDigits) const {
  std::vector<Stake> creditors;
  std::vector<Stake> debtors;
  for (const auto& [key, net] : allocation.net) {
    if (net.signum() > 0) creditors.push_back({key, net});
    if (net.signum() < 0) debtors.push_back({key, -net});
  }
  std::vector<Transfer> transfers;
  if (creditors.empty() || debtors.empty()) return transfers;
  std::sort(debtors.begin(), debtors.end(), byKey);
  if (creditors.size() == 1) {
    for (const Stake& debtor : debtors) transfers.push_back({debtor.key, creditors.front().key, debtor.amount});
    return transfers;
  }

  Decimal credit;
  for (const Stake& creditor : creditors) credit += creditor.amount;
  const Rational credits(credit);
  std::vector<Stake> portions;
  portions.reserve(creditors.size());
  for (const Stake& debtor : debtors) {
    const Rational perCredit = Rational(debtor.amount) / credits;
    InsertionOrderedMap<Rational> shares;
    shares.reserve(creditors.size());
    for (const Stake& creditor : creditors) shares.set(creditor.key, perCredit * Rational(creditor.amount));
    portions.clear();
    for (const auto& [key, amount] : allocateMinorUnitsExactly(shares, minorUnitDigits, debtor.amount)) {
      if (!amount.isZero()) portions.push_back({key, amount});
    }
    std::sort(portions.begin(), portions.end(), byKey);
    for (const Stake& portion : portions) transfers.push_back({debtor.key, portion.key, portion.amount});
  }
  return transfers;
}

InsertionOrderedMap<std::vector<Transfer>> BalanceEngine::pairBalances(
    const std::vector<SplitExpense>& expenses, const std::vector<Settlement>& settlements) const {
  InsertionOrderedMap<PairMap> balances;
  for (const SplitExpense& expense : expenses) {
    if (expense.deletedAt) continue;
    const ExpenseAllocation allocation = allocator_.allocate(expense);
    for (const Transfer& transfer : expenseDebts(allocation, expense.minorUnitDigits)) {
      addDebt(balances, expense.currency, transfer.from, transfer.to, transfer.amount);
    }
  }
  for (const Settlement& settlement : settlements) {
    if (settlement.deletedAt) continue;
    addDebt(balances, settlement.currency, settlement.fromMemberId, settlement.toMemberId, -settlement.amount);
  }

  InsertionOrderedMap<std::vector<Transfer>> open;
  open.reserve(balances.size());
  for (const auto& [currency, pairs] : balances) {
    std::vector<Transfer> transfers;
    for (const PairBalance& pair : pairs) {
      if (pair.owed.isZero()) continue;
      if (pair.owed.signum() > 0) {
        transfers.push_back({pair.smaller, pair.larger, pair.owed});
      } else {
        transfers.push_back({pair.larger, pair.smaller, -pair.owed});
      }
    }
    std::sort(transfers.begin(), transfers.end(), [](const Transfer& a, const Transfer& b) {
      return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    open.set(currency, std::move(transfers));
  }
  return open;
}

InsertionOrderedMap<InsertionOrderedMap<Decimal>> BalanceEngine::netPositions(
    const std::vector<SplitExpense>& expenses) const {
  InsertionOrderedMap<InsertionOrderedMap<Decimal>> positions;
  for (const SplitExpense& expense : expenses) {
    if (expense.deletedAt) continue;
    const ExpenseAllocation allocation = allocator_.allocate(expense);
    InsertionOrderedMap<Decimal>& members = positions.entry(expense.currency);
    for (const auto& [key, net] : allocation.net) members.add(key, net);
  }
  return positions;
}

InsertionOrderedMap<Decimal> BalanceEngine::shareSnapshot(const std::vector<SplitExpense>& expenses,
                                                          const QString& currency) const {
  const InsertionOrderedMap<InsertionOrderedMap<Decimal>> positions = netPositions(expenses);
  const InsertionOrderedMap<Decimal>* members = positions.find(currency);
  return members ? *members : InsertionOrderedMap<Decimal>();
}

int BalanceEngine::minorUnitDigitsFor(const std::vector<SplitExpense>& expenses, const QString& currency) {
  for (const SplitExpense& expense : expenses) {
    if (!expense.deletedAt && expense.currency == currency) return expense.minorUnitDigits;
  }
  return 2;
}

}  // namespace pv
