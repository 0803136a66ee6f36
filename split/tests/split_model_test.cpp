#include <gtest/gtest.h>

#include <QString>

#include "split/model/split_enums.h"
#include "split/model/split_expense.h"
#include "split/model/split_person.h"
#include "split/model/transfer.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::amounts;
using testing::dec;
using testing::describe;
using testing::ExpenseBuilder;
using Kind = AdjustmentKind;
using Allocation = AdjustmentAllocation;

TEST(SplitModel, BaseAmountTakesOffEveryAdjustmentBySign) {
  const SplitExpense discounted =
      ExpenseBuilder("97", {"a", "b"}).adjust(Kind::discount, "5").adjust(Kind::tax, "2");
  EXPECT_EQ(discounted.baseAmount(), dec("100"));
  const SplitExpense allFee = ExpenseBuilder("40", {"a"}).adjust(Kind::fee, "40", Allocation::equal);
  EXPECT_EQ(allFee.baseAmount(), dec("0"));
  EXPECT_EQ(discounted.adjustments[0].signedAmount(), dec("-5"));
  EXPECT_EQ(discounted.adjustments[1].signedAmount(), dec("2"));
}

TEST(SplitModel, RemapWithAnEmptyMapChangesNothing) {
  SplitExpense expense = ExpenseBuilder("30", {"me", "p1"})
                             .item("i1", "30", {"p1"})
                             .adjust(Kind::tip, "0", Allocation::specificMembers, {"me"});
  expense.description = QStringLiteral("Lunch");
  expense.sourceReceiptUid = QStringLiteral("r1");
  EXPECT_EQ(expense.remapMemberIds({}), expense);
}

TEST(SplitModel, RemapRewritesEveryMemberKeyInPlace) {
  SplitExpense expense = ExpenseBuilder("90", {"me", "p1"}).exact({{"me", "60"}, {"p1", "30"}});
  expense.weights = amounts({{"p1", "1"}, {"me", "2"}});
  expense.items.push_back({QStringLiteral("i1"), dec("5"), QStringLiteral("Soup"), {"p1", "me"}});
  expense.adjustments.push_back({Kind::tax, dec("1"), Allocation::specificMembers, {"me"}});
  expense.occurredAt = SplitMoment(1'700'000'000'000'000);

  const SplitExpense remapped = expense.remapMemberIds({{QStringLiteral("me"), QStringLiteral("m1")}});
  EXPECT_EQ(remapped.payments.front().memberId, "m1");
  EXPECT_EQ(remapped.payments.front().amount, dec("90"));
  EXPECT_EQ(remapped.participantIds, (QStringList{"m1", "p1"}));
  EXPECT_EQ(describe(remapped.exactShares), "m1:60 p1:30");
  EXPECT_EQ(describe(remapped.weights), "p1:1 m1:2");
  EXPECT_EQ(remapped.items.front().assignedMemberIds, (QStringList{"p1", "m1"}));
  EXPECT_EQ(remapped.items.front().description, QStringLiteral("Soup"));
  EXPECT_EQ(remapped.adjustments.front().specificMemberIds, QStringList{"m1"});
  EXPECT_EQ(remapped.occurredAt, expense.occurredAt);
  EXPECT_EQ(expense.participantIds, (QStringList{"me", "p1"}));  // the input is untouched
}

TEST(SplitModel, RemapMergingTwoKeysKeepsTheEarlierPlaceAndTheLaterValue) {
  SplitExpense expense = ExpenseBuilder("10", {"a", "b"});
  expense.weights = amounts({{"a", "1"}, {"c", "7"}, {"b", "2"}});
  const SplitExpense remapped = expense.remapMemberIds({{QStringLiteral("b"), QStringLiteral("a")}});
  EXPECT_EQ(describe(remapped.weights), "a:2 c:7");
}

TEST(SplitModel, LinkedPeerNeedsANonEmptyMemberId) {
  SplitPerson person{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("Ada"), {}, {}, {}};
  EXPECT_FALSE(person.isLinkedPeer());
  person.linkedMemberId = QString();
  EXPECT_FALSE(person.isLinkedPeer());
  person.linkedMemberId = QStringLiteral("m1");
  EXPECT_TRUE(person.isLinkedPeer());
}

TEST(SplitModel, TextForms) {
  EXPECT_EQ((Transfer{"a", "b", dec("12.50")}).toString(), QStringLiteral("a\u2192b:12.5"));
  EXPECT_EQ(toString(SplitMethod::percentage), "SplitMethod.percentage");
  EXPECT_EQ(toString(AdjustmentKind::discount), "AdjustmentKind.discount");
  EXPECT_EQ(toString(AdjustmentAllocation::specificMembers), "AdjustmentAllocation.specificMembers");
}

}  // namespace
}  // namespace pv
