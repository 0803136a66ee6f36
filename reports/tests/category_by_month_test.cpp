#include "reports/months/category_by_month.h"

#include <gmock/gmock.h>

#include "reports/conversion/base_converter.h"
#include "reports/months/month_buckets.h"
#include "reports/tests/report_row_printers.h"
#include "reports/tests/test_ledger.h"

namespace pv {
namespace {

using reports_testing::money;
using reports_testing::ledgerWithAccounts;
using reports_testing::plainConverter;
using reports_testing::TestLedger;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr qint64 kMonthChecking = 1;
constexpr qint64 kMonthSavings = 2;
constexpr qint64 kMonthGroceries = 10;
constexpr qint64 kMonthDining = 11;
constexpr qint64 kMonthSalary = 12;
constexpr qint64 kMonthRent = 13;

const NameTable kMonthCategories = {{kMonthGroceries, QStringLiteral("Food:Groceries")},
                                    {kMonthDining, QStringLiteral("Food:Dining")},
                                    {kMonthSalary, QStringLiteral("Salary")},
                                    {kMonthRent, QStringLiteral("Rent")}};

TestLedger monthsLedger() { return ledgerWithAccounts({kMonthChecking, kMonthSavings}); }

std::vector<Decimal> amounts(std::initializer_list<const char*> texts) {
  std::vector<Decimal> out;
  for (const char* text : texts) out.push_back(money(text));
  return out;
}

CategoryMonthRow monthRow(const char* name, std::initializer_list<const char*> values, const char* total,
                     const char* average) {
  return CategoryMonthRow{QString::fromUtf8(name), amounts(values), money(total), money(average)};
}

TEST(MonthBuckets, StartsAndLabelsRunAcrossMonthAndYearEnds) {
  struct Case {
    const char* name;
    DateRange range;
    bool monthly;
    std::vector<QString> labels;
  };
  const Case cases[] = {
      {"15 Jan to 10 Mar touches three months",
       DateRange(QDate(2025, 1, 15), QDate(2025, 3, 10)),
       true,
       {"2025-01", "2025-02", "2025-03"}},
      {"across a year end",
       DateRange(QDate(2025, 11, 30), QDate(2026, 2, 1)),
       true,
       {"2025-11", "2025-12", "2026-01", "2026-02"}},
      {"daily across a year end",
       DateRange(QDate(2025, 12, 30), QDate(2026, 1, 2)),
       false,
       {"12/30", "12/31", "1/1", "1/2"}},
      {"one day", DateRange(QDate(2025, 3, 7), QDate(2025, 3, 7)), false, {"3/7"}},
      {"inverted", DateRange(QDate(2025, 3, 7), QDate(2025, 3, 6)), true, {}},
      {"invalid ends", DateRange(QDate(), QDate(2025, 3, 6)), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QString> labels;
    for (const QDate start : _bucketStarts(c.range, c.monthly)) {
      if (c.monthly) {
        EXPECT_EQ(start.day(), 1);
      }
      labels.push_back(_label(start, c.monthly));
    }
    EXPECT_EQ(labels, c.labels);
  }
  const std::vector<QDate> days = _bucketStarts(DateRange(QDate(2025, 1, 20), QDate(2025, 2, 5)), false);
  ASSERT_EQ(days.size(), 17U);
  EXPECT_EQ(days.front(), QDate(2025, 1, 20));
  EXPECT_EQ(days.back(), QDate(2025, 2, 5));
  EXPECT_EQ(_label(QDate(2025, 3, 7), false, [](QDate d) { return d.toString(QStringLiteral("d MMM")); }),
            QStringLiteral("7 Mar"));
  EXPECT_EQ(_label(QDate(2025, 3, 7), true, [](QDate) { return QStringLiteral("unused"); }), QStringLiteral("2025-03"));
}

TEST(CategoryByMonth, LaysSignedAmountsIntoMonthsWithTotalsAndAverages) {
  TestLedger ledger = monthsLedger();
  ledger.withdrawal(kMonthChecking, "40", QDate(2025, 12, 31)).categoryId = kMonthGroceries;
  ledger.withdrawal(kMonthChecking, "60", QDate(2026, 1, 1)).categoryId = kMonthGroceries;
  ledger.deposit(kMonthChecking, "200", QDate(2026, 2, 28)).categoryId = kMonthSalary;
  // Before the range's first month.
  ledger.withdrawal(kMonthChecking, "9", QDate(2025, 11, 30)).categoryId = kMonthRent;
  ledger.withdrawal(kMonthChecking, "5", QDate(2026, 2, 1)).categoryId = 404;  // missing from the table
  const qint64 split = ledger.deposit(kMonthChecking, "100", QDate(2026, 1, 15)).id;
  ledger.line(split, kMonthGroceries, "30");  // a refund split across a category and a transfer
  ledger.transferLine(split, kMonthSavings, "70");
  ledger.transfer(kMonthChecking, kMonthSavings, "500", QDate(2026, 1, 5));
  BaseConverter converter = plainConverter(ledger);

  const DateRange range(QDate(2025, 12, 15), QDate(2026, 2, 28));
  const CategoryByMonth table =
      categoryByMonth(ledger.transactions, ledger.splits, kMonthCategories, range, std::nullopt, 2, converter);
  EXPECT_THAT(table.months, ElementsAre(QDate(2025, 12, 1), QDate(2026, 1, 1), QDate(2026, 2, 1)));
  EXPECT_THAT(table.rows, ElementsAre(monthRow("Salary", {"0", "0", "200"}, "200", "66.67"),
                                      monthRow("Food:Groceries", {"-40", "-30", "0"}, "-70", "-23.33"),
                                      monthRow("(Unassigned)", {"0", "0", "-5"}, "-5", "-1.67"),
                                      // money only outside the range's months
                                      monthRow("Rent", {"0", "0", "0"}, "0", "0")));
  EXPECT_EQ(table.columnTotals, amounts({"-40", "-30", "195"}));
  EXPECT_EQ(table.averageTotal, money("41.67"));
  EXPECT_EQ(table.averageMonths, 3);
}

TEST(CategoryByMonth, AveragesAreExactQuotientsRoundedHalfAwayFromZero) {
  struct Case {
    const char* amount;
    std::optional<int> divisor;
    int places;
    const char* average;
  };
  const Case cases[] = {
      {"100", 3, 2, "33.33"},  {"200", 3, 2, "66.67"},    {"-200", 3, 2, "-66.67"},
      {"0.125", 1, 2, "0.13"}, {"-0.125", 1, 2, "-0.13"}, {"7.5", 2, 4, "3.75"},  // fewer decimals stay
      {"10", 0, 2, "0"},       {"10", -1, 2, "0"},        {"10", std::nullopt, 0, "10"},
      // a quotient without an end is cut at 20 places, however many are asked
      {"1", 3, 25, "0.33333333333333333333"},  {"2", 3, 25, "0.66666666666666666666"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " / " + (c.divisor ? std::to_string(*c.divisor) : "none"));
    TestLedger ledger = monthsLedger();
    // Amounts count by their size: a negative total is money out.
    const std::string_view amount(c.amount);
    const bool out = amount.starts_with('-');
    ledger.add(code(out ? TransactionType::withdrawal : TransactionType::deposit), kMonthChecking,
               out ? amount.substr(1) : amount, QDate(2026, 3, 1))
        .categoryId = kMonthSalary;
    BaseConverter converter = plainConverter(ledger);
    const CategoryByMonth table =
        categoryByMonth(ledger.transactions, ledger.splits, kMonthCategories,
                        DateRange(QDate(2026, 3, 1), QDate(2026, 3, 31)), c.divisor, c.places, converter);
    ASSERT_EQ(table.rows.size(), 1U);
    EXPECT_EQ(table.rows[0].average, money(c.average));
    EXPECT_EQ(table.averageMonths, c.divisor.value_or(1));
  }
}

TEST(CategoryByMonth, EmptyRangeKeepsItsMonthsAndTiesKeepTheOrderFirstMet) {
  TestLedger ledger = monthsLedger();
  BaseConverter converter = plainConverter(ledger);
  const DateRange range(QDate(2025, 11, 1), QDate(2026, 1, 31));
  const CategoryByMonth empty = categoryByMonth({}, {}, kMonthCategories, range, 12, 2, converter);
  EXPECT_EQ(empty.months.size(), 3U);
  EXPECT_THAT(empty.rows, IsEmpty());
  EXPECT_EQ(empty.columnTotals, amounts({"0", "0", "0"}));
  EXPECT_EQ(empty.averageMonths, 12);

  ledger.withdrawal(kMonthChecking, "30", QDate(2025, 12, 1)).categoryId = kMonthRent;
  ledger.deposit(kMonthChecking, "30", QDate(2025, 11, 1)).categoryId = kMonthSalary;
  ledger.withdrawal(kMonthChecking, "30", QDate(2026, 1, 1)).categoryId = kMonthDining;
  ledger.withdrawal(kMonthChecking, "31", QDate(2026, 1, 1)).categoryId = kMonthGroceries;
  std::vector<QString> names;
  for (const CategoryMonthRow& r :
       categoryByMonth(ledger.transactions, ledger.splits, kMonthCategories, range, std::nullopt, 2, converter).rows) {
    names.push_back(r.name);
  }
  EXPECT_THAT(names, ElementsAre("Food:Groceries", "Rent", "Salary", "Food:Dining"));
}

TEST(PayeeByMonth, TransferSidesGoUnderUnassignedOnlyWhenIncluded) {
  TestLedger ledger = monthsLedger();
  const NameTable payees = {{50, QStringLiteral("Corner Shop")}};
  ledger.withdrawal(kMonthChecking, "20", QDate(2026, 1, 10)).payeeId = 50;
  ledger.withdrawal(kMonthChecking, "7", QDate(2026, 1, 11)).payeeId = 51;  // missing from the table
  ledger.transfer(kMonthChecking, kMonthSavings, "100", QDate(2026, 2, 1)).payeeId = 50;
  // Savings alone in the report: the transfer arrives, money in.
  const TransferSides savingsInside(std::unordered_set<qint64>{kMonthSavings});
  const TransferSides bothInside(std::unordered_set<qint64>{kMonthChecking, kMonthSavings});
  BaseConverter converter = plainConverter(ledger);
  const DateRange range(QDate(2026, 1, 1), QDate(2026, 2, 28));

  EXPECT_THAT(
      payeeByMonth(ledger.transactions, ledger.splits, payees, range, std::nullopt, 2, converter, savingsInside).rows,
      ElementsAre(monthRow("(Unassigned)", {"0", "100"}, "100", "50"),
                  monthRow("Corner Shop", {"-20", "0"}, "-20", "-10"),
                  monthRow("(No payee)", {"-7", "0"}, "-7", "-3.5")));
  // Both sides inside cancel out in one currency.
  EXPECT_EQ(payeeByMonth(ledger.transactions, ledger.splits, payees, range, std::nullopt, 2, converter, bothInside)
                .rows.back(),
            monthRow("(Unassigned)", {"0", "0"}, "0", "0"));
  EXPECT_EQ(payeeByMonth(ledger.transactions, ledger.splits, payees, range, std::nullopt, 2, converter, std::nullopt)
                .rows.size(),
            2U);
}

TEST(PayeeByMonth, PayeesOfOneNameShareTheirRowInTheOrderTheNameIsFirstMet) {
  TestLedger ledger = monthsLedger();
  const NameTable payees = {{50, QStringLiteral("Corner Shop")}, {52, QStringLiteral("Corner Shop")}};
  ledger.withdrawal(kMonthChecking, "7", QDate(2026, 1, 3)).payeeId = 51;  // missing: no payee
  ledger.withdrawal(kMonthChecking, "6", QDate(2026, 1, 4)).payeeId = 50;
  ledger.withdrawal(kMonthChecking, "3", QDate(2026, 2, 5));
  ledger.withdrawal(kMonthChecking, "4", QDate(2026, 2, 6)).payeeId = 52;
  BaseConverter converter = plainConverter(ledger);
  const DateRange range(QDate(2026, 1, 1), QDate(2026, 2, 28));
  // Equal totals keep the order first met.
  EXPECT_THAT(
      payeeByMonth(ledger.transactions, ledger.splits, payees, range, std::nullopt, 2, converter, std::nullopt).rows,
      ElementsAre(monthRow("(No payee)", {"-7", "-3"}, "-10", "-5"),
                  monthRow("Corner Shop", {"-6", "-4"}, "-10", "-5")));
}

TEST(RolledUpByMonth, MergesRowsByTopLevelNameAndAveragesAgain) {
  CategoryByMonth table;
  table.months = {QDate(2026, 1, 1), QDate(2026, 2, 1), QDate(2026, 3, 1)};
  table.rows = {monthRow("Food:Groceries", {"-10", "-20", "0"}, "-30", "-10"),
                monthRow("(Unassigned)", {"0", "0", "-1"}, "-1", "-0.33"),
                monthRow("Salary", {"0", "0", "40"}, "40", "13.33"),
                monthRow("Food:Dining:Out", {"-5", "0", "-5.5"}, "-10.5", "-3.5"),
                monthRow("Food", {"0", "-1", "0"}, "-1", "-0.33")};
  table.columnTotals = amounts({"-15", "-21", "33.5"});
  table.averageMonths = 3;
  table.averageTotal = money("999");  // summed again

  const CategoryByMonth rolled = rolledUpByMonth(table, 2);
  EXPECT_THAT(rolled.rows, ElementsAre(monthRow("Food", {"-15", "-21", "-5.5"}, "-41.5", "-13.83"),
                                       monthRow("Salary", {"0", "0", "40"}, "40", "13.33"),
                                       monthRow("(Unassigned)", {"0", "0", "-1"}, "-1", "-0.33")));
  EXPECT_EQ(rolled.months, table.months);
  EXPECT_EQ(rolled.columnTotals, table.columnTotals);
  EXPECT_EQ(rolled.averageMonths, 3);
  EXPECT_EQ(rolled.averageTotal, money("-0.83"));
  EXPECT_EQ(rolledName(QStringLiteral("(Unassigned)")), QStringLiteral("(Unassigned)"));
  EXPECT_EQ(rolledName(QStringLiteral("Food:Dining:Out")), QStringLiteral("Food"));
}

}  // namespace
}  // namespace pv
