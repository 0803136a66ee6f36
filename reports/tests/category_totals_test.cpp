#include "reports/totals/category_totals.h"

#include <gmock/gmock.h>

#include "reports/conversion/base_converter.h"
#include "reports/tests/test_ledger.h"
#include "reports/totals/allocation.h"

namespace pv {

void PrintTo(const CategoryTotal& total, std::ostream* os) {
  *os << total.name.toStdString() << " +" << total.income.toString().toStdString() << " -"
      << total.expense.toString().toStdString() << " x" << total.count;
}

void PrintTo(const PayeeTotal& total, std::ostream* os) {
  *os << total.name.toStdString() << " +" << total.income.toString().toStdString() << " -"
      << total.expense.toString().toStdString();
}

namespace {

using reports_testing::money;
using reports_testing::openCriteria;
using reports_testing::ledgerWithAccounts;
using reports_testing::plainConverter;
using reports_testing::TestLedger;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr qint64 kChecking = 1;
constexpr qint64 kSavings = 2;
constexpr qint64 kOutside = 3;
constexpr qint64 kGroceries = 10;
constexpr qint64 kHousehold = 11;
constexpr qint64 kSalary = 12;
constexpr qint64 kMoving = 13;

const NameTable kCategories = {{kGroceries, QStringLiteral("Food:Groceries")},
                               {kHousehold, QStringLiteral("Home:Household")},
                               {kSalary, QStringLiteral("Salary")},
                               {kMoving, QStringLiteral("Transfers:Moving")}};

TestLedger twoAccounts() { return ledgerWithAccounts({kChecking, kSavings}); }

const TransferSides kBothInside(std::unordered_set<qint64>{kChecking, kSavings});
const TransferSides kSavingsInside(std::unordered_set<qint64>{kSavings});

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
    TestLedger l = twoAccounts();
    const qint64 t = l.withdrawal(kChecking, "100").id;
    l.transactions.back().categoryId = kSalary;  // the own category of a split transaction is not used
    l.line(t, kGroceries, "70");
    l.line(t, kHousehold, "30");
    cases.push_back({"split 70 and 30",
                     l,
                     nullptr,
                     {{kGroceries, false, money("70"), false, true}, {kHousehold, false, money("30"), false, true}}});
  }
  {
    TestLedger l = twoAccounts();
    const qint64 t = l.withdrawal(kChecking, "60").id;
    l.line(t, kGroceries, "80");
    l.line(t, kGroceries, "-20");  // a refund inside the purchase stays negative
    cases.push_back({"refund line",
                     l,
                     nullptr,
                     {{kGroceries, false, money("80"), false, true}, {kGroceries, false, money("-20"), false, true}}});
  }
  {
    TestLedger l = twoAccounts();
    l.deposit(kChecking, "-250.5").categoryId = kSalary;  // a plain amount counts by its size
    l.add(99, kChecking, "4");                            // unknown code: a withdrawal
    cases.push_back({"plain rows",
                     l,
                     nullptr,
                     {{kSalary, true, money("250.5"), false, true}, {std::nullopt, false, money("4"), false, true}}});
  }
  {
    TestLedger l = twoAccounts();
    l.transfer(kChecking, kSavings, "-500").categoryId = kMoving;
    cases.push_back({"transfer, both inside",
                     l,
                     &kBothInside,
                     {{kMoving, false, money("500"), true, true}, {kMoving, true, money("500"), true, false}}});
    cases.push_back({"transfer, savings inside", l, &kSavingsInside, {{kMoving, true, money("500"), true, true}}});
    cases.push_back({"transfer, transfers excluded", l, nullptr, {}});
  }
  {
    TestLedger l = twoAccounts();
    l.transfer(kChecking, std::nullopt, "9");  // no destination
    cases.push_back({"transfer to nowhere", l, &kBothInside, {{std::nullopt, false, money("9"), true, true}}});
  }
  {
    TestLedger l = twoAccounts();
    const qint64 w = l.withdrawal(kChecking, "100").id;
    l.line(w, kGroceries, "70");
    l.transferLine(w, kSavings, "30").categoryId = kMoving;
    const qint64 d = l.deposit(kChecking, "10").id;
    l.transferLine(d, kSavings, "-10");  // negative deposit line: money goes to savings
    cases.push_back({"split transfer lines",
                     l,
                     &kBothInside,
                     {{kGroceries, false, money("70"), false, true},
                      {kMoving, false, money("30"), true, true},
                      {kMoving, true, money("30"), true, false},
                      {std::nullopt, false, money("10"), true, true},
                      {std::nullopt, true, money("10"), true, false}}});
    // Checking outside: the purchase line is skipped, the savings side stays.
    cases.push_back({"split transfer, own account outside",
                     l,
                     &kSavingsInside,
                     {{kMoving, true, money("30"), true, true}, {std::nullopt, true, money("10"), true, true}}});
    cases.push_back(
        {"split transfer, transfers excluded", l, nullptr, {{kGroceries, false, money("70"), false, true}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(seen(c.ledger, c.sides), c.expected);
  }
}

TEST(SplitAllocation, EachSideOfATransferConvertsFromItsOwnAccountsCurrency) {
  constexpr qint64 kUsd = 1;
  constexpr qint64 kEur = 2;
  constexpr qint64 kGbp = 3;
  TestLedger ledger;
  ledger.account(kChecking, false, kEur);
  ledger.account(kSavings, false, kGbp);
  ledger.transfer(kChecking, kSavings, "100").transferAmount = money("-85");
  const std::vector<FxRate> rates = {{kEur, kUsd, money("1.1"), QDate(2026, 1, 1)},
                                     {kGbp, kUsd, money("1.25"), QDate(2026, 1, 1)}};
  BaseConverter converter = BaseConverter::forAccounts(ledger.accounts, kUsd, kUsd, rates, {});
  const std::vector<Alloc> allocs = _allocate(ledger.transactions, SplitGroups(), converter, &kBothInside);
  ASSERT_EQ(allocs.size(), 2U);
  EXPECT_EQ(allocs[0].amount, money("110"));
  EXPECT_EQ(allocs[1].amount, money("106.25"));
  EXPECT_THAT(converter.fallbackCurrencies(), IsEmpty());
}

TEST(CategoryTotals, BucketsByNameWithCatchAllAndSortsByMagnitude) {
  TestLedger ledger = twoAccounts();
  const qint64 t = ledger.withdrawal(kChecking, "100").id;
  ledger.line(t, kGroceries, "80");
  ledger.line(t, kGroceries, "-20");
  ledger.line(t, kHousehold, "40");
  ledger.deposit(kChecking, "1000").categoryId = kSalary;
  ledger.withdrawal(kChecking, "5").categoryId = 404;  // missing from the table
  ledger.withdrawal(kChecking, "15");                  // no category
  ledger.transfer(kChecking, kSavings, "500");
  BaseConverter converter = plainConverter(ledger);

  const std::vector<CategoryTotal> withSides =
      categoryTotals(ledger.transactions, ledger.splits, kCategories, converter, kBothInside);
  EXPECT_THAT(withSides, ElementsAre(CategoryTotal{QStringLiteral("Salary"), money("1000"), money("0"), 1},
                                     CategoryTotal{QStringLiteral("Food:Groceries"), money("0"), money("60"), 2},
                                     CategoryTotal{QStringLiteral("Home:Household"), money("0"), money("40"), 1},
                                     // 5 + 15 spent, then the transfer: out 500, in 500, one entry
                                     CategoryTotal{QStringLiteral("(Unassigned)"), money("500"), money("520"), 3}));
  const std::vector<CategoryTotal> onlySavings =
      categoryTotals(ledger.transactions, ledger.splits, kCategories, converter, kSavingsInside);
  // Savings alone: the checking rows are skipped only where they are split
  // lines; the transfer shows as money in.
  EXPECT_EQ(onlySavings.back(), (CategoryTotal{QStringLiteral("(Unassigned)"), money("500"), money("20"), 3}));
  EXPECT_THAT(categoryTotals({}, {}, kCategories, converter, std::nullopt), IsEmpty());
}

TEST(CategoryTotals, EqualMagnitudesKeepTheOrderFirstMet) {
  TestLedger ledger = twoAccounts();
  ledger.withdrawal(kChecking, "30").categoryId = kHousehold;
  ledger.deposit(kChecking, "30").categoryId = kSalary;
  ledger.withdrawal(kChecking, "30").categoryId = kGroceries;
  ledger.withdrawal(kChecking, "31").categoryId = kMoving;
  BaseConverter converter = plainConverter(ledger);
  std::vector<QString> names;
  for (const CategoryTotal& total :
       categoryTotals(ledger.transactions, ledger.splits, kCategories, converter, std::nullopt)) {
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
  TestLedger ledger = twoAccounts();
  // Two payees of one name share their row.
  const NameTable payees = {{50, QStringLiteral("Corner Shop")}, {52, QStringLiteral("Corner Shop")}};
  ledger.withdrawal(kChecking, "20").payeeId = 50;
  ledger.withdrawal(kChecking, "7").payeeId = 51;  // missing from the table
  ledger.withdrawal(kChecking, "3");
  ledger.withdrawal(kChecking, "5").payeeId = 52;
  ledger.transfer(kChecking, kSavings, "100").payeeId = 50;  // a transfer side never carries a payee
  BaseConverter converter = plainConverter(ledger);
  EXPECT_THAT(payeeTotals(ledger.transactions, ledger.splits, payees, converter, kBothInside),
              ElementsAre(PayeeTotal{QStringLiteral("Corner Shop"), money("0"), money("25")},
                          PayeeTotal{QStringLiteral("(No payee)"), money("0"), money("10")},
                          PayeeTotal{QStringLiteral("(Unassigned)"), money("100"), money("100")}));
}

TEST(IncomeExpense, CountsDepositsAgainstWithdrawalsAndNoTransfers) {
  TestLedger ledger = twoAccounts();
  ledger.deposit(kChecking, "1200");
  ledger.withdrawal(kChecking, "450.25");
  const qint64 t = ledger.withdrawal(kChecking, "100").id;
  ledger.line(t, kGroceries, "60");
  ledger.transferLine(t, kSavings, "40");
  ledger.transfer(kChecking, kSavings, "300");
  BaseConverter converter = plainConverter(ledger);
  const IncomeExpense sums = incomeExpense(ledger.transactions, ledger.splits, converter);
  EXPECT_EQ(sums.income, money("1200"));
  EXPECT_EQ(sums.expense, money("510.25"));
  EXPECT_EQ(sums.net(), money("689.75"));
}

TEST(CategoryNetById, SignsByDirectionInTheOrderFirstMet) {
  TestLedger ledger = twoAccounts();
  ledger.withdrawal(kChecking, "40").categoryId = 900;
  ledger.deposit(kChecking, "10").categoryId = 5;
  ledger.withdrawal(kChecking, "8");  // no category: left out
  ledger.deposit(kChecking, "15").categoryId = 900;
  const qint64 t = ledger.withdrawal(kChecking, "30").id;
  ledger.line(t, 7, "30");
  ledger.transfer(kChecking, kSavings, "99").categoryId = 5;
  BaseConverter converter = plainConverter(ledger);
  const CategoryNets nets = categoryNetById(ledger.transactions, ledger.splits, converter);
  EXPECT_THAT(nets.entries(),
              ElementsAre(std::pair<qint64, Decimal>{900, money("-25")}, std::pair<qint64, Decimal>{5, money("10")},
                          std::pair<qint64, Decimal>{7, money("-30")}));
  EXPECT_EQ(nets.value(5), money("10"));
  EXPECT_EQ(nets.value(6), std::nullopt);
}

TEST(CategoryTotals, TheViewsSplitLinesKeepOnlyTheChosenCategoryLines) {
  TestLedger ledger = twoAccounts();
  const qint64 t = ledger.withdrawal(kChecking, "100").id;
  ledger.line(t, kGroceries, "70");
  ledger.line(t, kHousehold, "20");
  ledger.transferLine(t, kSavings, "10");
  ReportFilterCriteria criteria = openCriteria();
  criteria.includeTransfers = true;
  criteria.useCategoriesFilter = true;
  criteria.categoryIds = {kGroceries};
  const FilteredReportView view = ledger.view(criteria);
  BaseConverter converter = view.converter();
  EXPECT_THAT(categoryTotals(view.transactions(), view.splitLines(), kCategories, converter, view.transferSides()),
              ElementsAre(CategoryTotal{QStringLiteral("Food:Groceries"), money("0"), money("70"), 1}));
}

}  // namespace
}  // namespace pv
