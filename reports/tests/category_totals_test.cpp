#include "reports/totals/category_totals.h"

#include <gmock/gmock.h>

#include "reports/conversion/base_converter.h"
#include "reports/tests/report_row_printers.h"
#include "reports/tests/test_ledger.h"
#include "reports/totals/allocation.h"

namespace pv {
namespace {

using reports_testing::money;
using reports_testing::openCriteria;
using reports_testing::ledgerWithAccounts;
using reports_testing::plainConverter;
using reports_testing::TestLedger;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr qint64 kTotalsChecking = 1;
constexpr qint64 kTotalsSavings = 2;
constexpr qint64 kTotalsOutside = 3;
constexpr qint64 kTotalsGroceries = 10;
constexpr qint64 kTotalsHousehold = 11;
constexpr qint64 kTotalsSalary = 12;
constexpr qint64 kTotalsMoving = 13;

const NameTable kTotalsCategories = {{kTotalsGroceries, QStringLiteral("Food:Groceries")},
                                     {kTotalsHousehold, QStringLiteral("Home:Household")},
                                     {kTotalsSalary, QStringLiteral("Salary")},
                                     {kTotalsMoving, QStringLiteral("Transfers:Moving")}};

TestLedger totalsLedger() { return ledgerWithAccounts({kTotalsChecking, kTotalsSavings}); }

const TransferSides kBothInside(std::unordered_set<qint64>{kTotalsChecking, kTotalsSavings});
const TransferSides kSavingsInside(std::unordered_set<qint64>{kTotalsSavings});

// What one allocation shows, compared by value.
struct Seen {
  std::optional<qint64> categoryId;
  bool isIncome;
  Decimal amount;
  bool isTransferSide;
  bool counted;
  friend bool operator==(const Seen&, const Seen&) = default;
  friend void PrintTo(const Seen& s, std::ostream* os) {
    *os << (s.categoryId ? std::to_string(*s.categoryId) : "none") << (s.isIncome ? " in " : " out ")
        << s.amount.toString().toStdString() << (s.isTransferSide ? " side" : "") << (s.counted ? " counted" : "");
  }
};

std::vector<Seen> seen(const TestLedger& ledger, const TransferSides* sides) {
  BaseConverter converter = plainConverter(ledger);
  std::vector<Seen> out;
  for (const Alloc& a : _allocate(ledger.transactions, groupSplits(ledger.splits), converter, sides)) {
    out.push_back(Seen{a.categoryId, a.isIncome, a.amount, a.isTransferSide, a.counted});
  }
  return out;
}

TEST(SplitAllocation, LinesAndTransferSidesGiveTheirOwnAllocations) {
  struct Case {
    const char* name;
    TestLedger ledger;
    const TransferSides* sides;
    std::vector<Seen> expected;
  };
  std::vector<Case> cases;
  {
    TestLedger l = totalsLedger();
    const qint64 t = l.withdrawal(kTotalsChecking, "100").id;
    l.transactions.back().categoryId = kTotalsSalary;  // the own category of a split transaction is not used
    l.line(t, kTotalsGroceries, "70");
    l.line(t, kTotalsHousehold, "30");
    cases.push_back(
        {"split 70 and 30",
         l,
         nullptr,
         {{kTotalsGroceries, false, money("70"), false, true}, {kTotalsHousehold, false, money("30"), false, true}}});
  }
  {
    TestLedger l = totalsLedger();
    const qint64 t = l.withdrawal(kTotalsChecking, "60").id;
    l.line(t, kTotalsGroceries, "80");
    l.line(t, kTotalsGroceries, "-20");  // a refund inside the purchase stays negative
    cases.push_back(
        {"refund line",
         l,
         nullptr,
         {{kTotalsGroceries, false, money("80"), false, true}, {kTotalsGroceries, false, money("-20"), false, true}}});
  }
  {
    TestLedger l = totalsLedger();
    l.deposit(kTotalsChecking, "-250.5").categoryId = kTotalsSalary;  // a plain amount counts by its size
    l.add(99, kTotalsChecking, "4");                                  // unknown code: a withdrawal
    cases.push_back(
        {"plain rows",
         l,
         nullptr,
         {{kTotalsSalary, true, money("250.5"), false, true}, {std::nullopt, false, money("4"), false, true}}});
  }
  {
    TestLedger l = totalsLedger();
    l.transfer(kTotalsChecking, kTotalsSavings, "-500").categoryId = kTotalsMoving;
    cases.push_back(
        {"transfer, both inside",
         l,
         &kBothInside,
         {{kTotalsMoving, false, money("500"), true, true}, {kTotalsMoving, true, money("500"), true, false}}});
    cases.push_back(
        {"transfer, savings inside", l, &kSavingsInside, {{kTotalsMoving, true, money("500"), true, true}}});
    cases.push_back({"transfer, transfers excluded", l, nullptr, {}});
  }
  {
    TestLedger l = totalsLedger();
    l.transfer(kTotalsChecking, std::nullopt, "9");  // no destination
    cases.push_back({"transfer to nowhere", l, &kBothInside, {{std::nullopt, false, money("9"), true, true}}});
  }
  {
    TestLedger l = totalsLedger();
    const qint64 w = l.withdrawal(kTotalsChecking, "100").id;
    l.line(w, kTotalsGroceries, "70");
    l.transferLine(w, kTotalsSavings, "30").categoryId = kTotalsMoving;
    const qint64 d = l.deposit(kTotalsChecking, "10").id;
    l.transferLine(d, kTotalsSavings, "-10");  // negative deposit line: money goes to savings
    cases.push_back({"split transfer lines",
                     l,
                     &kBothInside,
                     {{kTotalsGroceries, false, money("70"), false, true},
                      {kTotalsMoving, false, money("30"), true, true},
                      {kTotalsMoving, true, money("30"), true, false},
                      {std::nullopt, false, money("10"), true, true},
                      {std::nullopt, true, money("10"), true, false}}});
    // Checking outside: the purchase line is skipped, the savings side stays.
    cases.push_back({"split transfer, own account outside",
                     l,
                     &kSavingsInside,
                     {{kTotalsMoving, true, money("30"), true, true}, {std::nullopt, true, money("10"), true, true}}});
    cases.push_back(
        {"split transfer, transfers excluded", l, nullptr, {{kTotalsGroceries, false, money("70"), false, true}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seen(c.ledger, c.sides), c.expected);
  }
}

TEST(SplitAllocation, EachSideOfATransferConvertsFromItsOwnAccountsCurrency) {
  constexpr qint64 kDollars = 1;
  constexpr qint64 kEuros = 2;
  constexpr qint64 kPounds = 3;
  TestLedger ledger;
  ledger.account(kTotalsChecking, false, kEuros);
  ledger.account(kTotalsSavings, false, kPounds);
  ledger.transfer(kTotalsChecking, kTotalsSavings, "100").transferAmount = money("-85");
  const std::vector<FxRate> rates = {{kEuros, kDollars, money("1.1"), QDate(2026, 1, 1)},
                                     {kPounds, kDollars, money("1.25"), QDate(2026, 1, 1)}};
  BaseConverter converter = BaseConverter::forAccounts(ledger.accounts, kDollars, kDollars, rates, {});
  const std::vector<Alloc> allocs = _allocate(ledger.transactions, SplitGroups(), converter, &kBothInside);
  ASSERT_EQ(allocs.size(), 2U);
  EXPECT_EQ(allocs[0].amount, money("110"));
  EXPECT_EQ(allocs[1].amount, money("106.25"));
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
}

TEST(CategoryTotals, BucketsByNameWithCatchAllAndSortsByMagnitude) {
  TestLedger ledger = totalsLedger();
  const qint64 t = ledger.withdrawal(kTotalsChecking, "100").id;
  ledger.line(t, kTotalsGroceries, "80");
  ledger.line(t, kTotalsGroceries, "-20");
  ledger.line(t, kTotalsHousehold, "40");
  ledger.deposit(kTotalsChecking, "1000").categoryId = kTotalsSalary;
  ledger.withdrawal(kTotalsChecking, "5").categoryId = 404;  // missing from the table
  ledger.withdrawal(kTotalsChecking, "15");                  // no category
  ledger.transfer(kTotalsChecking, kTotalsSavings, "500");
  BaseConverter converter = plainConverter(ledger);

  const std::vector<CategoryTotal> withSides =
      categoryTotals(ledger.transactions, ledger.splits, kTotalsCategories, converter, kBothInside);
  EXPECT_THAT(withSides, ElementsAre(CategoryTotal{QStringLiteral("Salary"), money("1000"), money("0"), 1},
                                     CategoryTotal{QStringLiteral("Food:Groceries"), money("0"), money("60"), 2},
                                     CategoryTotal{QStringLiteral("Home:Household"), money("0"), money("40"), 1},
                                     // 5 + 15 spent, then the transfer: out 500, in 500, one entry
                                     CategoryTotal{QStringLiteral("(Unassigned)"), money("500"), money("520"), 3}));
  const std::vector<CategoryTotal> onlySavings =
      categoryTotals(ledger.transactions, ledger.splits, kTotalsCategories, converter, kSavingsInside);
  // Savings alone: the checking rows are skipped only where they are split
  // lines; the transfer shows as money in.
  EXPECT_EQ(onlySavings.back(), (CategoryTotal{QStringLiteral("(Unassigned)"), money("500"), money("20"), 3}));
  EXPECT_THAT(categoryTotals({}, {}, kTotalsCategories, converter, std::nullopt), IsEmpty());
}

TEST(CategoryTotals, EqualMagnitudesKeepTheOrderFirstMet) {
  TestLedger ledger = totalsLedger();
  ledger.withdrawal(kTotalsChecking, "30").categoryId = kTotalsHousehold;
  ledger.deposit(kTotalsChecking, "30").categoryId = kTotalsSalary;
  ledger.withdrawal(kTotalsChecking, "30").categoryId = kTotalsGroceries;
  ledger.withdrawal(kTotalsChecking, "31").categoryId = kTotalsMoving;
  BaseConverter converter = plainConverter(ledger);
  std::vector<QString> names;
  for (const CategoryTotal& total :
       categoryTotals(ledger.transactions, ledger.splits, kTotalsCategories, converter, std::nullopt)) {
    names.push_back(total.name);
  }
  EXPECT_THAT(names, ElementsAre("Transfers:Moving", "Home:Household", "Salary", "Food:Groceries"));
}

TEST(CategoryTotals, RollUpMergesByTopLevelName) {
  const std::vector<CategoryTotal> totals = {
      {QStringLiteral("Food:Groceries"), money("0"), money("60"), 2},
      {QStringLiteral(":Odd:Name"), money("0"), money("70"), 1},
      {QStringLiteral("Salary"), money("0.5"), money("0"), 1},
      {QStringLiteral("Food:Dining:Out"), money("5"), money("30"), 3},
      {QStringLiteral("(Unassigned)"), money("0"), money("9"), 1},
      {QStringLiteral("Food"), money("0"), money("1"), 1},
  };
  EXPECT_THAT(rolledUp(totals), ElementsAre(CategoryTotal{QStringLiteral("Food"), money("5"), money("91"), 6},
                                            CategoryTotal{QStringLiteral(":Odd:Name"), money("0"), money("70"), 1},
                                            CategoryTotal{QStringLiteral("(Unassigned)"), money("0"), money("9"), 1},
                                            CategoryTotal{QStringLiteral("Salary"), money("0.5"), money("0"), 1}));
}

TEST(PayeeTotals, TransferSidesAndMissingPayeesGoToTheirOwnCatchAlls) {
  TestLedger ledger = totalsLedger();
  // Two payees of one name share their row.
  const NameTable payees = {{50, QStringLiteral("Corner Shop")}, {52, QStringLiteral("Corner Shop")}};
  ledger.withdrawal(kTotalsChecking, "20").payeeId = 50;
  ledger.withdrawal(kTotalsChecking, "7").payeeId = 51;  // missing from the table
  ledger.withdrawal(kTotalsChecking, "3");
  ledger.withdrawal(kTotalsChecking, "5").payeeId = 52;
  ledger.transfer(kTotalsChecking, kTotalsSavings, "100").payeeId = 50;  // a transfer side never carries a payee
  BaseConverter converter = plainConverter(ledger);
  EXPECT_THAT(payeeTotals(ledger.transactions, ledger.splits, payees, converter, kBothInside),
              ElementsAre(PayeeTotal{QStringLiteral("Corner Shop"), money("0"), money("25")},
                          PayeeTotal{QStringLiteral("(No payee)"), money("0"), money("10")},
                          PayeeTotal{QStringLiteral("(Unassigned)"), money("100"), money("100")}));
}

TEST(IncomeExpense, CountsDepositsAgainstWithdrawalsAndNoTransfers) {
  TestLedger ledger = totalsLedger();
  ledger.deposit(kTotalsChecking, "1200");
  ledger.withdrawal(kTotalsChecking, "450.25");
  const qint64 t = ledger.withdrawal(kTotalsChecking, "100").id;
  ledger.line(t, kTotalsGroceries, "60");
  ledger.transferLine(t, kTotalsSavings, "40");
  ledger.transfer(kTotalsChecking, kTotalsSavings, "300");
  BaseConverter converter = plainConverter(ledger);
  const IncomeExpense sums = incomeExpense(ledger.transactions, ledger.splits, converter);
  EXPECT_EQ(sums.income, money("1200"));
  EXPECT_EQ(sums.expense, money("510.25"));
  EXPECT_EQ(sums.net(), money("689.75"));
}

TEST(CategoryNetById, SignsByDirectionInTheOrderFirstMet) {
  TestLedger ledger = totalsLedger();
  ledger.withdrawal(kTotalsChecking, "40").categoryId = 900;
  ledger.deposit(kTotalsChecking, "10").categoryId = 5;
  ledger.withdrawal(kTotalsChecking, "8");  // no category: left out
  ledger.deposit(kTotalsChecking, "15").categoryId = 900;
  const qint64 t = ledger.withdrawal(kTotalsChecking, "30").id;
  ledger.line(t, 7, "30");
  ledger.transfer(kTotalsChecking, kTotalsSavings, "99").categoryId = 5;
  BaseConverter converter = plainConverter(ledger);
  const CategoryNets nets = categoryNetById(ledger.transactions, ledger.splits, converter);
  EXPECT_THAT(nets.entries(),
              ElementsAre(std::pair<qint64, Decimal>{900, money("-25")}, std::pair<qint64, Decimal>{5, money("10")},
                          std::pair<qint64, Decimal>{7, money("-30")}));
  EXPECT_EQ(nets.value(5), money("10"));
  EXPECT_EQ(nets.value(6), std::nullopt);
}

TEST(CategoryTotals, TheViewsSplitLinesKeepOnlyTheChosenCategoryLines) {
  TestLedger ledger = totalsLedger();
  const qint64 t = ledger.withdrawal(kTotalsChecking, "100").id;
  ledger.line(t, kTotalsGroceries, "70");
  ledger.line(t, kTotalsHousehold, "20");
  ledger.transferLine(t, kTotalsSavings, "10");
  ReportFilterCriteria criteria = openCriteria();
  criteria.includeTransfers = true;
  criteria.useCategoriesFilter = true;
  criteria.categoryIds = {kTotalsGroceries};
  const FilteredReportView view = ledger.view(criteria);
  BaseConverter converter = view.converter();
  EXPECT_THAT(
      categoryTotals(view.transactions(), view.splitLines(), kTotalsCategories, converter, view.transferSides()),
      ElementsAre(CategoryTotal{QStringLiteral("Food:Groceries"), money("0"), money("70"), 1}));
}

}  // namespace
}  // namespace pv
