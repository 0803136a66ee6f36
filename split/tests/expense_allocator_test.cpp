#include "split/engine/expense_allocator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rational.h"
#include "split/engine/rounding.h"
#include "split/model/split_errors.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::dec;
using testing::describe;
using testing::ExpenseBuilder;
using Kind = AdjustmentKind;
using Allocation = AdjustmentAllocation;

const ExpenseAllocator kAllocator;

struct AllocationCase {
  const char* name;
  SplitExpense expense;
  const char* shares;
  const char* net = nullptr;  // not checked when null
};

TEST(ExpenseAllocator, AllocatesInWholeMinorUnits) {
  const AllocationCase cases[] = {
      {"equal thirds: the cent goes to the smallest key", ExpenseBuilder("100.00", {"a", "b", "c"}),
       "a:33.34 b:33.33 c:33.33", "a:66.66 b:-33.33 c:-33.33"},
      {"equal thirds listed backwards", ExpenseBuilder("100.00", {"c", "b", "a"}), "c:33.33 b:33.33 a:33.34"},
      {"no minor units", ExpenseBuilder("100", {"b", "a", "c"}).digits(0), "b:33 a:34 c:33"},
      {"weights 2 and 1", ExpenseBuilder("10", {"a", "b"}).weights({{"a", "2"}, {"b", "1"}}), "a:6.67 b:3.33"},
      {"a zero weight", ExpenseBuilder("10", {"a", "b"}).weights({{"a", "0"}, {"b", "1"}, {"x", "-4"}}),
       "a:0 b:10"},
      {"percentages by largest remainder",
       ExpenseBuilder("99.99", {"a", "b", "c"}).percentages({{"a", "50"}, {"b", "30"}, {"c", "20"}}),
       "a:49.99 b:30 c:20"},
      {"percentages beyond 0..100", ExpenseBuilder("100", {"a", "b"}).percentages({{"a", "150"}, {"b", "-50"}}),
       "a:150 b:-50", "a:-50 b:50"},
      {"exact with a negative share", ExpenseBuilder("100", {"a", "b"}).exact({{"b", "-20"}, {"a", "120"}}),
       "a:120 b:-20"},
      {"proportional tax on exact shares",
       ExpenseBuilder("100", {"a", "b"}).exact({{"a", "60"}, {"b", "30"}}).adjust(Kind::tax, "10"),
       "a:66.67 b:33.33"},
      {"discount", ExpenseBuilder("95", {"a", "b"}).adjust(Kind::discount, "5"), "a:47.5 b:47.5"},
      {"discount proportional to weights",
       ExpenseBuilder("90", {"a", "b"}).weights({{"a", "2"}, {"b", "1"}}).adjust(Kind::discount, "30"),
       "a:60 b:30"},
      {"a fee as large as the total is split equally",
       ExpenseBuilder("10", {"a", "b", "c"}).adjust(Kind::fee, "10"), "a:3.34 b:3.33 c:3.33"},
      {"equal tip over weights", ExpenseBuilder("13", {"a", "b"}).weights({{"a", "9"}, {"b", "1"}}).adjust(
                                     Kind::tip, "3", Allocation::equal),
       "a:10.5 b:2.5"},
      {"tax on specific members",
       ExpenseBuilder("33", {"a", "b", "c"}).adjust(Kind::tax, "3", Allocation::specificMembers, {"c", "b"}),
       "a:10 b:11.5 c:11.5"},
      {"a member named twice carries two portions",
       ExpenseBuilder("33", {"a", "b"}).adjust(Kind::tax, "3", Allocation::specificMembers, {"a", "b", "a"}),
       "a:17 b:16"},
      {"payer absorbs a tip, one payer outside",
       ExpenseBuilder("110", {"a", "c"}).paid({{"a", "60"}, {"b", "50"}}).adjust(Kind::tip, "10",
                                                                                   Allocation::payerAbsorbs),
       "a:55.45 c:50 b:4.55", "a:4.55 c:-50 b:45.45"},
      {"payer absorbs with the payer paying twice",
       ExpenseBuilder("110", {"a", "c"})
           .paid({{"a", "40"}, {"b", "50"}, {"a", "20"}})
           .adjust(Kind::tip, "10", Allocation::payerAbsorbs),
       "a:55.45 c:50 b:4.55"},
      {"items, an empty assignee list meaning everyone",
       ExpenseBuilder("90", {"a", "b", "c"}).item("i1", "30", {"a"}).item("i2", "60"), "a:50 b:20 c:20"},
      {"items, an assignee listed twice gets two portions",
       ExpenseBuilder("30", {"a", "b", "c"}).item("i1", "30", {"b", "a", "b"}), "a:10 b:20 c:0"},
      {"items with a refund line and a tax",
       ExpenseBuilder("22", {"a", "b"}).item("i1", "30", {"a"}).item("i2", "-10", {"b"}).adjust(Kind::tax, "2"),
       "a:33 b:-11"},
      {"payer outside the participants owes nothing without payerAbsorbs",
       ExpenseBuilder("90", {"me", "p1", "p2"}).paid({{"x", "90"}}), "me:30 p1:30 p2:30",
       "me:-30 p1:-30 p2:-30 x:90"},
      {"net of one payer", ExpenseBuilder("90", {"me", "p1", "p2"}), "me:30 p1:30 p2:30", "me:60 p1:-30 p2:-30"},
  };
  for (const AllocationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ExpenseAllocation allocation = kAllocator.allocate(c.expense);
    EXPECT_EQ(describe(allocation.shares), c.shares);
    if (c.net) {
      EXPECT_EQ(describe(allocation.net), c.net);
    }
  }
}

struct RefusalCase {
  SplitExpense expense;
  const char* message;
};

TEST(ExpenseAllocator, RefusesAnInvalidExpenseWithItsRule) {
  SplitExpense duplicateParticipants = ExpenseBuilder("10", {"a", "b", "a"});
  const RefusalCase cases[] = {
      {ExpenseBuilder("10", {}).paid({{"a", "10"}}), "an expense needs at least one participant"},
      {duplicateParticipants, "duplicate participant ids"},
      {ExpenseBuilder("0", {"a"}), "total must be positive, got 0"},
      {ExpenseBuilder("-2.50", {"a"}), "total must be positive, got -2.5"},
      {ExpenseBuilder("100", {"a", "b"}).paid({{"a", "60.00"}, {"b", "30"}}),
       "payments (\u03a3=90) must sum to the total (100)"},
      {ExpenseBuilder("10", {"a"}).paid({}), "payments (\u03a3=0) must sum to the total (10)"},
      {ExpenseBuilder("10", {"a"}).adjust(Kind::fee, "15"), "adjustments exceed the total: base would be -5"},
      {ExpenseBuilder("10", {"a"}).adjust(Kind::tax, "1").adjust(Kind::tip, "-1"),
       "adjustment amounts are positive; use kind=discount to subtract"},
      {ExpenseBuilder("10", {"a"}).adjust(Kind::tax, "1", Allocation::specificMembers),
       "specificMembers allocation needs memberIds"},
      {ExpenseBuilder("10", {"a"}).adjust(Kind::tax, "1", Allocation::specificMembers, {"a", "z"}),
       "specific members must be participants"},
      {ExpenseBuilder("10", {"a", "b", "c"}).weights({{"a", "1"}, {"c", "1"}}),
       "weights method needs a non-negative weight for b"},
      {ExpenseBuilder("10", {"a", "b"}).weights({{"a", "-1"}, {"b", "1"}}),
       "weights method needs a non-negative weight for a"},
      {ExpenseBuilder("10", {"a", "b"}).weights({{"a", "0"}, {"b", "0"}}), "weights must not all be zero"},
      {ExpenseBuilder("10", {"a", "b"}).percentages({{"a", "100"}}), "percentage method needs a value for b"},
      {ExpenseBuilder("10", {"a", "b", "c"}).percentages({{"a", "33.3"}, {"b", "33.3"}, {"c", "33.3"}}),
       "percentages must sum to exactly 100, got 99.9"},
      {ExpenseBuilder("10", {"a", "b"}).exact({{"b", "10"}}), "exact method needs a share for a"},
      {ExpenseBuilder("10", {"a", "b"}).exact({{"a", "5"}, {"b", "5"}}).adjust(Kind::tax, "0.5"),
       "exact shares (\u03a3=10) must equal the base amount (9.5)"},
      {ExpenseBuilder("10", {"a", "b"}).exact({{"a", "5"}, {"b", "4"}}),
       "exact shares (\u03a3=9) must equal the base amount (10)"},
      {ExpenseBuilder("10", {"a"}).method(SplitMethod::items), "items method needs at least one item"},
      {ExpenseBuilder("10", {"a"}).item("i1", "4").item("i2", "5"), "items (\u03a3=9) must equal the base amount (10)"},
      {ExpenseBuilder("10", {"a"}).item("i1", "5").item("i2", "5", {"z"}).item("i3", "0", {"y"}),
       "item i2 is assigned to a non-participant"},
      {ExpenseBuilder("10.005", {"a", "b"}), "total 10.005 has more than 2 minor-unit digits"},
      {ExpenseBuilder("10", {"a"}).digits(-1), "minorUnitDigits must be between 0 and 18, got -1"},
      {ExpenseBuilder("10", {"a"}).digits(19), "minorUnitDigits must be between 0 and 18, got 19"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      (void)kAllocator.allocate(c.expense);
      ADD_FAILURE() << "allocated";
    } catch (const SplitArgumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
      EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
    }
  }
}

InsertionOrderedMap<Rational> fractions(std::initializer_list<std::pair<const char*, Rational>> entries) {
  InsertionOrderedMap<Rational> map;
  for (const auto& [key, value] : entries) map.set(QString::fromUtf8(key), value);
  return map;
}

TEST(MinorUnitRounding, LargestRemainderWithFloorsBelowZero) {
  const auto shares = fractions({{"x", Rational(dec("-33.333"))}, {"y", Rational(dec("33.333"))}});
  EXPECT_EQ(describe(allocateMinorUnitsExactly(shares, 2, dec("0"))), "x:-33.33 y:33.33");
  const auto thirds = fractions({{"b", Rational(1) / 3}, {"a", Rational(1) / 3}, {"c", Rational(1) / 3}});
  EXPECT_EQ(describe(allocateMinorUnitsExactly(thirds, 0, dec("1"))), "b:0 a:1 c:0");
  EXPECT_TRUE(allocateMinorUnitsExactly({}, 2, dec("0")).empty());
}

TEST(MinorUnitRounding, RefusesNobodyAndFailsOnSharesFarFromTheTotal) {
  try {
    (void)allocateMinorUnitsExactly({}, 2, dec("5"));
    ADD_FAILURE() << "allocated";
  } catch (const SplitArgumentError& error) {
    EXPECT_STREQ(error.what(), "cannot allocate 5 across nobody");
  }
  const char* broken = "allocation invariant broken: \u03a3exact must equal the target total";
  const std::vector<std::pair<InsertionOrderedMap<Rational>, const char*>> faults = {
      {fractions({{"a", Rational(10)}}), "20"},                          // a leftover above the member count
      {fractions({{"a", Rational(10)}, {"b", Rational(1)}}), "10"},      // a negative leftover
      {fractions({{"a", Rational(0)}}), "1000000000000000000000000000"},  // beyond 64 bits
  };
  for (const auto& [shares, total] : faults) {
    SCOPED_TRACE(total);
    try {
      (void)allocateMinorUnitsExactly(shares, 2, dec(total));
      ADD_FAILURE() << "allocated";
    } catch (const SplitArgumentError&) {
      ADD_FAILURE() << "refused instead of failing";
    } catch (const SplitStateError& error) {
      EXPECT_STREQ(error.what(), broken);
    }
  }
}

}  // namespace
}  // namespace pv
