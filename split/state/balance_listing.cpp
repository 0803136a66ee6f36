#include "split/state/balance_listing.h"

#include <algorithm>

#include "split/engine/balance_engine.h"
#include "split/engine/expense_allocator.h"
#include "split/model/split_errors.h"
#include "split/records/split_store.h"
#include "split/state/split_number_marks.h"

namespace pv {

namespace {

const QString kMe = QString::fromUtf16(kSplitMe);

QString debtTitle(const std::vector<SplitPerson>& people, const Transfer& transfer) {
  if (transfer.to == kMe) return balanceName(people, transfer.from) + QStringLiteral(" owes you");
  if (transfer.from == kMe) return QStringLiteral("You owe ") + balanceName(people, transfer.to);
  return balanceName(people, transfer.from) + QStringLiteral(" owes ") + balanceName(people, transfer.to);
}

}  // namespace

QString balanceName(const std::vector<SplitPerson>& people, const QString& key) {
  if (key == kMe) return QStringLiteral("You");
  for (const SplitPerson& person : people) {
    if (person.uid == key && !person.deletedAt) return person.name;
  }
  return key;
}

BalanceListing listBalances(const std::vector<SplitExpense>& expenses, const std::vector<Settlement>& settlements,
                            const std::vector<SplitPerson>& people, const NumberMarks& marks, int skippedRows) {
  BalanceListing listing;
  std::vector<SplitExpense> kept;
  kept.reserve(expenses.size());
  const ExpenseAllocator allocator;
  for (const SplitExpense& expense : expenses) {
    if (expense.deletedAt) continue;
    try {
      (void)allocator.allocate(expense);
      kept.push_back(expense);
    } catch (const SplitArgumentError& refusal) {
      const QString named = expense.description && !expense.description->trimmed().isEmpty()
                                ? expense.description->trimmed()
                                : expense.uid;
      listing.leftOut.append(QStringLiteral("Left out: %1 — %2").arg(named, refusal.message()));
    }
  }
  if (skippedRows == 1) {
    listing.leftOut.append(QStringLiteral("Left out: 1 stored split record that could not be read."));
  } else if (skippedRows > 1) {
    listing.leftOut.append(
        QStringLiteral("Left out: %1 stored split records that could not be read.").arg(skippedRows));
  }

  const InsertionOrderedMap<std::vector<Transfer>> open = BalanceEngine().pairBalances(kept, settlements);
  for (const auto& [code, transfers] : open) {
    if (transfers.empty()) continue;
    BalanceCurrency currency{.code = code, .debts = {}};
    const int digits = BalanceEngine::minorUnitDigitsFor(expenses, code);
    for (const Transfer& transfer : transfers) {
      currency.debts.push_back({.transfer = transfer,
                                .title = debtTitle(people, transfer),
                                .amount = formatSplitAmount(transfer.amount, code, marks, digits)});
    }
    listing.currencies.push_back(std::move(currency));
  }
  // By character code, as QString compares.
  std::sort(listing.currencies.begin(), listing.currencies.end(),
            [](const BalanceCurrency& a, const BalanceCurrency& b) { return a.code < b.code; });
  return listing;
}

}  // namespace pv
