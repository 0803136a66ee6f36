// What the Balances tab lists and how the settle-up amount is read: the
// titles from each side, currencies in code order, the places an amount is
// written with, and expenses or records that are left out and named.
#include <gtest/gtest.h>

#include <variant>

#include "split/state/balance_listing.h"
#include "split/state/settle_up_amount.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::dec;
using testing::ExpenseBuilder;
using testing::settle;

const std::vector<SplitPerson> kPeople{
    {.uid = "ann", .name = "Ann", .deletedAt = std::nullopt, .linkedMemberId = std::nullopt, .sourceGroupId = std::nullopt},
    {.uid = "bob", .name = "Bob", .deletedAt = SplitMoment(1), .linkedMemberId = std::nullopt,
     .sourceGroupId = std::nullopt},
};

SplitExpense withUid(SplitExpense expense, const char* uid, const char* description = nullptr) {
  expense.uid = QString::fromUtf8(uid);
  if (description != nullptr) expense.description = QString::fromUtf8(description);
  return expense;
}

TEST(BalanceListing, TitlesNameEachSideAndCurrenciesComeInCodeOrder) {
  const std::vector<SplitExpense> expenses{
      withUid(ExpenseBuilder("30", {"me", "ann"}).currency("USD"), "e1"),
      withUid(ExpenseBuilder("20", {"ann", "me"}).currency("EUR"), "e2"),
      withUid(ExpenseBuilder("10", {"bob", "ann"}).currency("EUR"), "e3"),
  };
  const BalanceListing listing = listBalances(expenses, {}, kPeople, NumberMarks{});
  ASSERT_EQ(listing.currencies.size(), 2U);
  EXPECT_EQ(listing.currencies[0].code, "EUR");
  EXPECT_EQ(listing.currencies[1].code, "USD");
  std::vector<std::pair<QString, QString>> eur;
  for (const BalanceDebt& debt : listing.currencies[0].debts) eur.emplace_back(debt.title, debt.amount);
  EXPECT_EQ(eur, (std::vector<std::pair<QString, QString>>{{"Ann owes bob", "5.00 EUR"}, {"You owe Ann", "10.00 EUR"}}))
      << "a deleted person shows as the key itself";
  EXPECT_EQ(listing.currencies[1].debts.at(0).title, "Ann owes you");
  EXPECT_EQ(listing.currencies[1].debts.at(0).amount, "15.00 USD");
  EXPECT_TRUE(listing.leftOut.isEmpty());
}

TEST(BalanceListing, AmountsKeepTheirOwnPlacesAndTheDecimalMark) {
  // The newest USD expense has 2 digits; the settle-up leaves 3.333 owed.
  const std::vector<SplitExpense> expenses{withUid(ExpenseBuilder("10", {"me", "ann"}), "e1")};
  const std::vector<Settlement> settlements{settle("ann", "me", "1.667")};
  const BalanceListing listing = listBalances(expenses, settlements, kPeople, {.decimal = ",", .group = "."});
  ASSERT_EQ(listing.currencies.size(), 1U);
  EXPECT_EQ(listing.currencies[0].debts.at(0).amount, "3,333 USD");

  const std::vector<Settlement> only{settle("ann", "me", "4", "JPY")};
  EXPECT_EQ(listBalances({}, only, kPeople, {}).currencies.at(0).debts.at(0).amount, "4.00 JPY")
      << "2 places when no expense is in that currency";
}

TEST(BalanceListing, SettledAndEmptyListsShowNothingOwed) {
  EXPECT_TRUE(listBalances({}, {}, kPeople, {}).settled());
  const std::vector<SplitExpense> expenses{withUid(ExpenseBuilder("10", {"me", "ann"}), "e1")};
  EXPECT_TRUE(listBalances(expenses, {settle("ann", "me", "5")}, kPeople, {}).settled());
}

TEST(BalanceListing, ARefusedExpenseIsLeftOutAndNamed) {
  const std::vector<SplitExpense> expenses{
      withUid(ExpenseBuilder("10", {"me", "ann"}).exact({{"me", "1"}, {"ann", "2"}}), "e-broken", "Dinner"),
      withUid(ExpenseBuilder("10", {"me", "ann"}).exact({{"me", "1"}}), "e-nameless"),
      withUid(ExpenseBuilder("10", {"me", "ann"}), "e-good"),
  };
  const BalanceListing listing = listBalances(expenses, {}, kPeople, {}, 2);
  ASSERT_EQ(listing.currencies.size(), 1U);
  EXPECT_EQ(listing.currencies[0].debts.at(0).amount, "5.00 USD");
  ASSERT_EQ(listing.leftOut.size(), 3);
  EXPECT_TRUE(listing.leftOut[0].startsWith("Left out: Dinner — ")) << listing.leftOut[0].toStdString();
  EXPECT_TRUE(listing.leftOut[1].startsWith("Left out: e-nameless — ")) << listing.leftOut[1].toStdString();
  EXPECT_EQ(listing.leftOut[2], "Left out: 2 stored split records that could not be read.");
  EXPECT_EQ(listBalances({}, {}, kPeople, {}, 1).leftOut,
            QStringList{"Left out: 1 stored split record that could not be read."});
}

TEST(SettleUpAmount, ReadsPositiveAmountsUnderTheMarks) {
  const SplitNumberMarks point = SplitNumberMarks::of({});
  const SplitNumberMarks comma = SplitNumberMarks::of({.decimal = ",", .group = "."});
  const struct {
    const char* typed;
    const SplitNumberMarks* marks;
    const char* currency;
    const char* want;  // the amount, or the failure text
    bool amount;
  } cases[] = {
      {" 12,5 ", &comma, "USD", "12.5", true},
      {"12,5", &point, "USD", "12.5", true},
      {"1.234,5", &comma, "EUR", "1234.5", true},
      {"0", &point, "USD", "Enter a valid amount", false},
      {"-3", &point, "USD", "Enter a valid amount", false},
      {"", &point, "USD", "Enter a valid amount", false},
      {"abc", &comma, "USD", "Enter a valid amount", false},
      {"1.234", &comma, "KWD", "1.234 can be read two ways. Type 1,234 or 1234.", false},
      {"1.234", &comma, "USD", "1234", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::variant<Decimal, QString> read = readSettleUpAmount(QString::fromUtf8(c.typed), *c.marks,
                                                                   QString::fromUtf8(c.currency));
    if (c.amount) {
      ASSERT_TRUE(std::holds_alternative<Decimal>(read));
      EXPECT_EQ(std::get<Decimal>(read), dec(c.want));
    } else {
      ASSERT_TRUE(std::holds_alternative<QString>(read)) << std::get<Decimal>(read).toStdString();
      EXPECT_EQ(std::get<QString>(read), QString::fromUtf8(c.want));
    }
  }
}

}  // namespace
}  // namespace pv
