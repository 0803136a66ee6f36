// Random valid expenses of every method and adjustment: whatever the numbers,
// the shares are whole minor units adding up to the total, the net values add
// up to zero and every debtor pays exactly its debt.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "split/engine/balance_engine.h"
#include "split/engine/expense_allocator.h"

namespace pv {
namespace {

const QStringList kMembers = {"me", "0c1f", "3a7e", "9bd2", "c04a", "f5e8"};
constexpr SplitMethod kMethods[] = {SplitMethod::equal, SplitMethod::weights, SplitMethod::percentage,
                                    SplitMethod::exact, SplitMethod::items};
constexpr AdjustmentKind kKinds[] = {AdjustmentKind::tax, AdjustmentKind::tip, AdjustmentKind::fee,
                                     AdjustmentKind::discount};
constexpr AdjustmentAllocation kAllocations[] = {AdjustmentAllocation::proportional, AdjustmentAllocation::equal,
                                                 AdjustmentAllocation::specificMembers,
                                                 AdjustmentAllocation::payerAbsorbs};

const QString& member(const QStringList& keys, std::size_t index) { return keys[static_cast<qsizetype>(index)]; }

class RandomExpenses {
 public:
  explicit RandomExpenses(std::uint32_t seed) : random_(seed) {}

  std::int64_t between(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }

  // `count` whole numbers adding up to `sum`; some negative when allowed.
  std::vector<std::int64_t> partition(std::int64_t sum, int count, bool negatives) {
    std::vector<std::int64_t> parts;
    std::int64_t rest = sum;
    for (int i = 1; i < count; ++i) {
      const std::int64_t part = negatives ? between(-sum / 2 - 5, sum + 5) : between(0, std::max<std::int64_t>(rest, 0));
      parts.push_back(part);
      rest -= part;
    }
    parts.push_back(rest);
    return parts;
  }

  QStringList someMembers(const QStringList& from, bool repeats) {
    QStringList picked;
    const auto count = between(1, from.size() + (repeats ? 2 : 0));
    for (int i = 0; i < count; ++i) {
      const QString& key = from[between(0, from.size() - 1)];
      if (repeats || !picked.contains(key)) picked.append(key);
    }
    return picked;
  }

  SplitExpense expense(SplitMethod method, AdjustmentAllocation allocation) {
    SplitExpense expense;
    expense.uid = QStringLiteral("e");
    expense.currency = QStringLiteral("USD");
    expense.method = method;
    expense.minorUnitDigits = static_cast<int>(between(0, 3));
    const int digits = expense.minorUnitDigits;
    auto money = [digits](std::int64_t units) { return Decimal::fromUnscaled(units, digits); };

    QStringList pool = kMembers;
    std::shuffle(pool.begin(), pool.end(), random_);
    expense.participantIds = pool.mid(0, between(1, pool.size()));
    const int n = static_cast<int>(expense.participantIds.size());

    std::int64_t added = 0;
    std::int64_t taken = 0;
    for (auto count = between(0, 3); count > 0; --count) {
      Adjustment adjustment;
      adjustment.kind = kKinds[between(0, 3)];
      adjustment.allocation = count == 1 ? allocation : kAllocations[between(0, 3)];
      const std::int64_t units = between(0, 5000);
      adjustment.amount = money(units);
      (adjustment.kind == AdjustmentKind::discount ? taken : added) += units;
      if (adjustment.allocation == AdjustmentAllocation::specificMembers) {
        adjustment.specificMemberIds = someMembers(expense.participantIds, true);
      }
      expense.adjustments.push_back(adjustment);
    }
    const std::int64_t base = between(std::max<std::int64_t>(0, taken - added + 1), taken + 100000);
    const std::int64_t total = base + added - taken;
    expense.total = money(total);

    switch (method) {
      case SplitMethod::equal: break;
      case SplitMethod::weights:
        for (const QString& key : expense.participantIds) {
          expense.weights.set(key, Decimal::fromUnscaled(between(0, 400), static_cast<int>(between(0, 2))));
        }
        expense.weights.set(expense.participantIds.back(), Decimal(between(1, 9)));
        break;
      case SplitMethod::percentage: {
        const std::vector<std::int64_t> tenths = partition(1000, n, between(0, 3) == 0);
        for (std::size_t i = 0; i < tenths.size(); ++i) {
          expense.percentages.set(member(expense.participantIds, i), Decimal::fromUnscaled(tenths[i], 1));
        }
        break;
      }
      case SplitMethod::exact: {
        const std::vector<std::int64_t> shares = partition(base, n, between(0, 3) == 0);
        for (std::size_t i = 0; i < shares.size(); ++i) {
          expense.exactShares.set(member(expense.participantIds, i), money(shares[i]));
        }
        break;
      }
      case SplitMethod::items: {
        const std::vector<std::int64_t> lines = partition(base, static_cast<int>(between(1, 6)), between(0, 3) == 0);
        for (std::size_t i = 0; i < lines.size(); ++i) {
          QStringList assignees;
          if (between(0, 2) != 0) assignees = someMembers(expense.participantIds, true);
          expense.items.push_back({QString::number(i), money(lines[i]), std::nullopt, assignees});
        }
        break;
      }
    }

    // Up to three payers, one of them perhaps outside the participants.
    QStringList payers = someMembers(kMembers, true);
    while (payers.size() > 3) payers.removeLast();
    const std::vector<std::int64_t> paid = partition(total, static_cast<int>(payers.size()), false);
    for (std::size_t i = 0; i < paid.size(); ++i) expense.payments.push_back({member(payers, i), money(paid[i])});
    return expense;
  }

 private:
  std::mt19937 random_;
};

bool isWholeMinorUnits(const Decimal& amount, int digits) {
  return (amount * Decimal::fromUnscaled(1, -digits)).isInteger();
}

TEST(SplitProperties, RandomValidExpensesBalanceToTheMinorUnit) {
  const ExpenseAllocator allocator;
  const BalanceEngine engine;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    RandomExpenses random(seed);
    for (const SplitMethod method : kMethods) {
      for (const AdjustmentAllocation allocation : kAllocations) {
        const SplitExpense expense = random.expense(method, allocation);
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << toString(method).toStdString() << ", "
                                        << toString(allocation).toStdString());
        const ExpenseAllocation result = allocator.allocate(expense);
        Decimal shares;
        for (const auto& [key, share] : result.shares) {
          EXPECT_TRUE(isWholeMinorUnits(share, expense.minorUnitDigits)) << key.toStdString() << " " << share.toStdString();
          shares += share;
        }
        EXPECT_EQ(shares, expense.total);
        Decimal net;
        for (const auto& [key, value] : result.net) net += value;
        EXPECT_EQ(net, Decimal());

        const std::vector<Transfer> transfers = engine.expenseDebts(result, expense.minorUnitDigits);
        for (const auto& [key, value] : result.net) {
          Decimal paid;
          for (const Transfer& transfer : transfers) {
            if (transfer.from == key) paid += transfer.amount;
          }
          EXPECT_EQ(paid, value.isNegative() ? -value : Decimal()) << key.toStdString();
        }
        for (const Transfer& transfer : transfers) {
          EXPECT_GT(transfer.amount, Decimal());
          EXPECT_TRUE(isWholeMinorUnits(transfer.amount, expense.minorUnitDigits));
        }
      }
    }
  }
}

}  // namespace
}  // namespace pv
