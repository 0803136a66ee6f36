#include "split/engine/balance_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split/model/split_errors.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::dec;
using testing::describe;
using testing::ExpenseBuilder;
using testing::settle;

const BalanceEngine kEngine;

std::string describe(const std::vector<Transfer>& transfers) {
  std::string text;
  for (const Transfer& transfer : transfers) {
    if (!text.empty()) text += ' ';
    text += transfer.toString().toStdString();
  }
  return text;
}

// "USD[a→me:30 b→me:30] EUR[]": the currencies in their order.
std::string describe(const InsertionOrderedMap<std::vector<Transfer>>& balances) {
  std::string text;
  for (const auto& [currency, transfers] : balances) {
    if (!text.empty()) text += ' ';
    text += currency.toStdString() + '[' + describe(transfers) + ']';
  }
  return text;
}

// a owes b `amount` in one expense of the currency.
SplitExpense owes(const char* a, const char* b, const char* amount, const char* currency = "USD") {
  return ExpenseBuilder(amount, {a}).paid({{b, amount}}).currency(currency);
}

struct BalanceCase {
  const char* name;
  std::vector<SplitExpense> expenses;
  std::vector<Settlement> settlements;
  const char* balances;
};

TEST(BalanceEngine, NetsDebtsPerPairAndCurrency) {
  const SplitExpense dinner = ExpenseBuilder("90", {"me", "a", "b"});
  const BalanceCase cases[] = {
      {"one creditor", {dinner}, {}, "USD[a\u2192me:30 b\u2192me:30]"},
      {"a settlement that clears a pair removes it", {dinner}, {settle("a", "me", "30")}, "USD[b\u2192me:30]"},
      {"an overpaid settlement turns the pair round", {dinner}, {settle("a", "me", "40")},
       "USD[b\u2192me:30 me\u2192a:10]"},
      {"a currency that nets to zero stays with no transfers", {owes("a", "b", "10")}, {settle("a", "b", "10")},
       "USD[]"},
      {"a settlement alone opens its currency", {}, {settle("a", "b", "5", "EUR")}, "EUR[b\u2192a:5]"},
      {"debts both ways in one pair are netted", {owes("a", "b", "20"), owes("b", "a", "5")}, {},
       "USD[a\u2192b:15]"},
      {"currencies are never combined, in order of first debt",
       {owes("b", "a", "10", "EUR"), owes("a", "b", "10")}, {}, "EUR[b\u2192a:10] USD[a\u2192b:10]"},
      {"settlements come after every expense", {owes("a", "b", "10")}, {settle("c", "d", "1", "EUR")},
       "USD[a\u2192b:10] EUR[d\u2192c:1]"},
      {"a chain is not simplified", {owes("a", "b", "10"), owes("b", "c", "10")}, {},
       "USD[a\u2192b:10 b\u2192c:10]"},
      {"several creditors, each debtor divided on its own",
       {ExpenseBuilder("60", {"a", "b", "c", "d", "e"})
            .paid({{"a", "20"}, {"b", "20"}, {"c", "20"}})
            .weights({{"a", "1"}, {"b", "1"}, {"c", "1"}, {"d", "1"}, {"e", "2"}})},
       {},
       "USD[d\u2192a:3.34 d\u2192b:3.33 d\u2192c:3.33 e\u2192a:6.67 e\u2192b:6.67 e\u2192c:6.66]"},
      {"sorted by from, then to; \"me\" after every uid",
       {owes("me", "0f", "4"), owes("ab", "me", "3"), owes("ab", "0f", "2")}, {},
       "USD[ab\u21920f:2 ab\u2192me:3 me\u21920f:4]"},
      {"deleted expenses and settlements count for nothing",
       {dinner, ExpenseBuilder("10", {"x"}).paid({{"me", "10"}}).deleted(),
        SplitExpense(ExpenseBuilder("0", {}).deleted())},
       {[] {
         Settlement settlement = settle("b", "me", "30");
         settlement.deletedAt = SplitMoment(1'700'000'000'000'000);
         return settlement;
       }()},
       "USD[a\u2192me:30 b\u2192me:30]"},
      {"everyone paid their own share: no debt, no currency",
       {ExpenseBuilder("20", {"a", "b"}).paid({{"b", "10"}, {"a", "10"}})}, {}, ""},
      {"a settlement to oneself moves nothing", {owes("a", "b", "10")}, {settle("b", "b", "4", "EUR")},
       "USD[a\u2192b:10] EUR[]"},
      {"a key holding a bar stays whole", {owes("a|b", "c", "1")}, {}, "USD[a|b\u2192c:1]"},
      {"nothing at all", {}, {}, ""},
  };
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(kEngine.pairBalances(c.expenses, c.settlements)), c.balances);
  }
}

TEST(BalanceEngine, ExpenseDebtsOfOneAllocation) {
  const ExpenseAllocator allocator;
  const SplitExpense five = ExpenseBuilder("60", {"a", "b", "c", "d", "e"})
                                .paid({{"c", "20"}, {"a", "20"}, {"b", "20"}})
                                .weights({{"a", "1"}, {"b", "1"}, {"c", "1"}, {"d", "1"}, {"e", "2"}});
  EXPECT_EQ(describe(kEngine.expenseDebts(allocator.allocate(five), 2)),
            "d\u2192a:3.34 d\u2192b:3.33 d\u2192c:3.33 e\u2192a:6.67 e\u2192b:6.67 e\u2192c:6.66");
  // One creditor takes every debt whole, unrounded.
  const ExpenseAllocation one{{}, testing::amounts({{"c", "-0.005"}, {"me", "1.005"}, {"b", "-1"}})};
  EXPECT_EQ(describe(kEngine.expenseDebts(one, 2)), "b\u2192me:1 c\u2192me:0.005");
  EXPECT_TRUE(kEngine.expenseDebts(ExpenseAllocation{{}, testing::amounts({{"a", "0"}, {"b", "3"}})}, 2).empty());
}

TEST(BalanceEngine, NetPositionsCountExpensesOnly) {
  const std::vector<SplitExpense> expenses = {
      ExpenseBuilder("90", {"me", "a", "b"}),
      ExpenseBuilder("10", {"a", "me"}).paid({{"a", "10"}}).currency("EUR").digits(3),
      ExpenseBuilder("30", {"b", "c"}).paid({{"b", "30"}}),
      ExpenseBuilder("99", {"z"}).paid({{"me", "99"}}).currency("GBP").deleted(),
  };
  const auto positions = kEngine.netPositions(expenses);
  ASSERT_EQ(positions.size(), 2U);
  EXPECT_EQ(describe(*positions.find(QStringLiteral("USD"))), "me:60 a:-30 b:-15 c:-15");
  EXPECT_EQ(describe(*positions.find(QStringLiteral("EUR"))), "a:5 me:-5");
  EXPECT_EQ(describe(kEngine.shareSnapshot(expenses, QStringLiteral("EUR"))), "a:5 me:-5");
  EXPECT_TRUE(kEngine.shareSnapshot(expenses, QStringLiteral("GBP")).empty());
  EXPECT_EQ(BalanceEngine::minorUnitDigitsFor(expenses, QStringLiteral("EUR")), 3);
  EXPECT_EQ(BalanceEngine::minorUnitDigitsFor(expenses, QStringLiteral("GBP")), 2);

  // A settle-up closes the pair but leaves the positions as they were.
  const std::vector<Settlement> settled = {settle("a", "me", "30")};
  EXPECT_EQ(describe(kEngine.pairBalances({expenses.front()}, settled)), "USD[b\u2192me:30]");
  EXPECT_EQ(describe(*kEngine.netPositions({expenses.front()}).find(QStringLiteral("USD"))), "me:60 a:-30 b:-30");
}

TEST(BalanceEngine, AnyInvalidLiveExpenseEndsTheWholeComputation) {
  const struct {
    const char* name;
    std::vector<SplitExpense> expenses;
    const char* message;
  } cases[] = {
      {"a refused expense after a valid one",
       {ExpenseBuilder("90", {"me", "a", "b"}), ExpenseBuilder("10", {"a"}).paid({{"a", "9"}})},
       "payments (\u03a3=9) must sum to the total (10)"},
      // Payments with more digits than the currency's leave a debt that the
      // creditors' rounding cannot divide.
      {"a debt finer than the minor unit with several creditors",
       {ExpenseBuilder("12", {"a", "b", "c", "d"}).digits(0).paid({{"a", "0.5"}, {"b", "5.5"}, {"c", "6"}})},
       "total 2.5 has more than 0 minor-unit digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)kEngine.pairBalances(c.expenses, {});
      ADD_FAILURE() << "computed";
    } catch (const SplitArgumentError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_THROW((void)kEngine.netPositions(cases[0].expenses), SplitArgumentError);
}

}  // namespace
}  // namespace pv
