#include "core/budget_engine.h"

#include <gtest/gtest.h>

#include "core/budget_period.h"
#include "core/rational.h"
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

using testing::BP;



DateRange range(const char* start, const char* end) { return {day(start), day(end)}; }

TEST(BudgetPeriod, CodesLabelsAndFallback) {
  int expected = 1;
  for (const auto& v : codedValues<BP>()) {
    SCOPED_TRACE(std::string(v.name));
    EXPECT_EQ(v.code, expected++);
    EXPECT_EQ(fromCode<BP>(v.code), v.value);
  }
  EXPECT_EQ(fromCode<BP>(0), BP::oneMonth);
  EXPECT_EQ(fromCode<BP>(11), BP::oneMonth);
  EXPECT_EQ(budgetPeriodOf(std::nullopt), BP::oneMonth);
  EXPECT_EQ(budgetPeriodOf(10), BP::halfMonth);
  EXPECT_EQ(budgetPeriodLabel(BP::halfMonth), "Twice a month");
  EXPECT_EQ(budgetPeriodShortLabel(BP::halfMonth), QString::fromUtf8("\u00BDmo"));
  EXPECT_EQ(budgetPeriodLabel(BP::nineMonths), "Every 9 months");
  EXPECT_EQ(budgetPeriodShortLabel(BP::threeMonths), "qtr");
  EXPECT_EQ(toString(BP::twoWeeks), "BudgetPeriod.twoWeeks");
}

TEST(BudgetPeriod, LabelsAndShortLabelsOfEveryPeriod) {
  const std::pair<const char*, const char*> expected[] = {
      {"Weekly", "wk"},          {"Every 2 weeks", "2wk"},  {"Monthly", "mo"},
      {"Every 2 months", "2mo"}, {"Quarterly", "qtr"},      {"Every 4 months", "4mo"},
      {"Every 6 months", "6mo"}, {"Every 9 months", "9mo"}, {"Yearly", "yr"},
      {"Twice a month", "\u00BDmo"},
  };
  ASSERT_EQ(codedValues<BP>().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const BP period = codedValues<BP>()[i].value;
    SCOPED_TRACE(qPrintable(toString(period)));
    EXPECT_EQ(budgetPeriodLabel(period), QString::fromUtf8(expected[i].first));
    EXPECT_EQ(budgetPeriodShortLabel(period), QString::fromUtf8(expected[i].second));
  }
}

TEST(BudgetPeriod, CurrentWindowHoldsToday) {
  struct Case {
    BP period;
    const char* today;
    const char* window;
  };
  const Case cases[] = {
      {BP::oneWeek, "2024-03-10", "2024-03-04..2024-03-10"},
      {BP::oneWeek, "2024-03-11", "2024-03-11..2024-03-17"},
      {BP::twoWeeks, "2025-01-14", "2025-01-01..2025-01-14"},
      {BP::twoWeeks, "2025-01-15", "2025-01-15..2025-01-28"},
      {BP::twoWeeks, "2025-12-31", "2025-12-31..2026-01-13"},
      {BP::twoWeeks, "2024-12-31", "2024-12-30..2025-01-12"},
      {BP::halfMonth, "2024-02-15", "2024-02-01..2024-02-15"},
      {BP::halfMonth, "2024-02-16", "2024-02-16..2024-02-29"},
      {BP::oneMonth, "2024-02-16", "2024-02-01..2024-02-29"},
      {BP::twoMonths, "2024-12-01", "2024-11-01..2024-12-31"},
      {BP::threeMonths, "2024-08-31", "2024-07-01..2024-09-30"},
      {BP::fourMonths, "2024-05-01", "2024-05-01..2024-08-31"},
      {BP::sixMonths, "2024-06-30", "2024-01-01..2024-06-30"},
      {BP::nineMonths, "2025-09-30", "2025-01-01..2025-09-30"},
      {BP::nineMonths, "2025-10-01", "2025-10-01..2026-06-30"},
      {BP::oneYear, "2025-10-01", "2025-01-01..2025-12-31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(enumName(c.period)) + " " + c.today);
    EXPECT_EQ(currentWindow(c.period, day(c.today)).toString(), c.window);
  }
}

TEST(BudgetEngine, ScalesOwnLimitsByDays) {
  struct Case {
    const char* limit;
    BP period;
    DateRange range;
    const char* scaled;
  };
  const Case cases[] = {
      {"300", BP::oneMonth, range("2024-04-01", "2024-04-15"), "150"},
      {"1200", BP::oneYear, range("2024-02-01", "2024-02-29"), "100"},
      {"50", BP::halfMonth, range("2024-02-01", "2024-02-29"), "100"},
      {"70", BP::oneWeek, range("2024-02-01", "2024-02-10"), "100"},
      {"70", BP::twoWeeks, range("2024-02-01", "2024-02-01"), "5"},
      {"-10", BP::oneWeek, range("2024-02-01", "2024-02-03"), "-4.28571428571428571428"},
      {"100", BP::oneMonth, range("2024-03-01", "2024-03-10"), "32.25806451612903225806"},
      {"-60", BP::oneYear, range("2025-03-01", "2025-03-31"), "-5"},
      {"-60", BP::oneYear, range("2025-01-01", "2025-12-31"), "-60"},
      {"900", BP::nineMonths, range("2025-01-01", "2025-01-31"), "100"},
      {"90", BP::threeMonths, range("2023-12-01", "2024-05-31"), "180"},
      // Two partial months are summed as fractions and cut once (cutting each
      // share first would end in ...007).
      {"100", BP::oneMonth, range("2024-01-15", "2024-02-14"), "103.11457174638487208008"},
      {"300", BP::oneMonth, range("2024-04-02", "2024-04-01"), "0"},
      {"70", BP::oneWeek, range("2024-04-02", "2024-04-01"), "0"},
      {"0", BP::oneWeek, range("2024-04-01", "2024-04-30"), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + " " + std::string(enumName(c.period)) + " " +
                 c.range.toString().toStdString());
    EXPECT_EQ(scaledOwnLimit(dec(c.limit), c.period, c.range), dec(c.scaled));
  }
}

// Days the month starting at `first` shares with the range, counted plainly.
qint64 overlapDays(QDate first, const DateRange& r) {
  const QDate last = first.addDays(first.daysInMonth() - 1);
  return std::max<qint64>(std::max(first, r.start()).daysTo(std::min(last, r.end())) + 1, 0);
}

// The month rule taken literally: every month of the range, one exact share
// each, summed and cut once.
Decimal literalMonthRule(const Decimal& limit, int multiplier, int months, const DateRange& r) {
  if (r.end() < r.start()) return {};
  Rational sum;
  for (QDate first(r.start().year(), r.start().month(), 1); first <= r.end();
       first = first.addMonths(1)) {
    sum += Rational(limit) * Rational(multiplier) * Rational(overlapDays(first, r)) /
           Rational(months * first.daysInMonth());
  }
  return sum.toDecimal(kBudgetPlaces);
}

// The shortcuts (whole months added as they are, only the edge months
// counted) must give what summing every share gives.
TEST(BudgetEngine, ProrationAgreesWithSummingEveryMonth) {
  struct Rule {
    BP period;
    int multiplier;
    int months;
  };
  const Rule rules[] = {{BP::oneMonth, 1, 1},
                        {BP::halfMonth, 2, 1},
                        {BP::threeMonths, 1, 3},
                        {BP::nineMonths, 1, 9},
                        {BP::oneYear, 1, 12}};
  const Decimal limit = dec("-123.457");
  std::vector<BudgetMonthRecord> records;
  for (QDate m = day("2023-10-01"); m < day("2025-06-01"); m = m.addMonths(1)) {
    records.push_back({1, m.addDays(m.month() % 5), dec("77.01")});
  }
  const BudgetCategory category[] = {{1, "A", dec("0"), BP::oneMonth}};

  for (QDate start = day("2023-11-20"); start < day("2024-03-10"); start = start.addDays(11)) {
    for (int length : {-3, 1, 9, 17, 30, 45, 70, 400}) {
      const DateRange r(start, start.addDays(length - 1));
      SCOPED_TRACE(r.toString().toStdString());
      for (const Rule& rule : rules) {
        SCOPED_TRACE(std::string(enumName(rule.period)));
        ASSERT_EQ(scaledOwnLimit(limit, rule.period, r),
                  literalMonthRule(limit, rule.multiplier, rule.months, r));
      }
      Rational expected;
      for (const BudgetMonthRecord& record : records) {
        const QDate first(record.month.year(), record.month.month(), 1);
        expected += Rational(record.amount) * Rational(overlapDays(first, r)) /
                    Rational(first.daysInMonth());
      }
      ASSERT_EQ(categoryBudgets(category, r, records)[0].monthBudget,
                expected.toDecimal(kBudgetPlaces));
    }
  }
}

TEST(BudgetEngine, MonthRecordsCountOnlyInTheirOwnMonth) {
  const DateRange firstHalfOfApril = range("2024-04-01", "2024-04-15");
  EXPECT_EQ(recordBudget(dec("300"), day("2024-04-20"), firstHalfOfApril), dec("150"));
  EXPECT_EQ(recordBudget(dec("300"), day("2024-03-01"), firstHalfOfApril), dec("0"));
  EXPECT_EQ(recordBudget(dec("300"), day("2024-05-01"), range("2024-01-01", "2024-12-31")),
            dec("300"));
  EXPECT_EQ(recordBudget(dec("100"), day("2024-03-31"), range("2024-03-01", "2024-03-10")),
            dec("32.25806451612903225806"));
}

TEST(BudgetEngine, CategoryBudgetsKeepOrderAndSumRecordsExactly) {
  const BudgetCategory categories[] = {
      {7, "Auto:Fuel", dec("-60"), BP::oneYear},
      {3, "Auto", dec("0"), BP::oneWeek},
      {9, "Gifts", dec("-31"), BP::oneMonth},
      {3, "Auto (copy)", dec("0"), BP::oneMonth},  // the same id sees the same records
  };
  const BudgetMonthRecord records[] = {
      {3, day("2024-01-01"), dec("100")},
      {3, day("2024-02-10"), dec("100")},
      {3, day("2024-06-01"), dec("5000")},  // outside the range
      {42, day("2024-01-01"), dec("1")},    // no such category
  };
  const auto budgets = categoryBudgets(categories, range("2024-01-15", "2024-02-14"), records);
  ASSERT_EQ(budgets.size(), 4u);

  EXPECT_EQ(budgets[0].categoryId, 7);
  EXPECT_EQ(budgets[0].name, "Auto:Fuel");
  EXPECT_TRUE(budgets[0].hasOwnLimit);
  EXPECT_FALSE(budgets[0].hasMonthRecords);
  EXPECT_EQ(budgets[0].monthBudget, dec("0"));

  EXPECT_EQ(budgets[1].categoryId, 3);
  EXPECT_FALSE(budgets[1].hasOwnLimit);
  EXPECT_TRUE(budgets[1].hasMonthRecords);
  EXPECT_EQ(budgets[1].ownBudget, dec("0"));
  // 100 × 17/31 + 100 × 14/29, cut once.
  EXPECT_EQ(budgets[1].monthBudget, dec("103.11457174638487208008"));

  EXPECT_EQ(budgets[2].ownBudget, dec("-31.96551724137931034482"));  // -17 - 434/29
  EXPECT_FALSE(budgets[2].hasMonthRecords);
  EXPECT_EQ(budgets[3].name, "Auto (copy)");
  EXPECT_EQ(budgets[3].monthBudget, budgets[1].monthBudget);
  EXPECT_TRUE(budgets[3].hasMonthRecords);
}

TEST(BudgetEngine, RollsUpUnderTopLevelNames) {
  const CategoryBudget budgets[] = {
      {7, "Auto:Fuel", dec("-5"), dec("0"), true, false},
      {8, "Home", dec("0"), dec("-800"), false, true},
      {3, "Auto", dec("-100"), dec("-20"), false, true},
      {9, "Auto:Parking:Street", dec("-1.5"), dec("0"), false, false},
      {11, ":Odd", dec("2"), dec("0"), true, false},
  };
  const auto rolled = rolledUpBudgets(budgets);
  ASSERT_EQ(rolled.size(), 3u);
  EXPECT_EQ(rolled[0], (CategoryBudget{3, "Auto", dec("-106.5"), dec("-20"), true, true}));
  EXPECT_EQ(rolled[1], (CategoryBudget{8, "Home", dec("0"), dec("-800"), false, true}));
  EXPECT_EQ(rolled[2], (CategoryBudget{11, ":Odd", dec("2"), dec("0"), true, false}));

  // Until Auto itself arrives the entry has no category id.
  const auto partial = rolledUpBudgets(std::span(budgets, 2));
  EXPECT_EQ(partial[0].categoryId, std::nullopt);
  EXPECT_EQ(partial[0].name, "Auto");
}

TEST(BudgetEngine, TopLevelNamesAndShares) {
  EXPECT_EQ(topLevelName("Auto"), "Auto");
  EXPECT_EQ(topLevelName("Auto:Fuel:Diesel"), "Auto");
  EXPECT_EQ(topLevelName(":Fuel"), ":Fuel");
  EXPECT_EQ(topLevelName(""), "");
  EXPECT_EQ(budgetShare(dec("50"), dec("0")), std::nullopt);
  EXPECT_EQ(budgetShare(dec("1"), dec("3")), dec("33.33333333333333333333"));
  EXPECT_EQ(budgetShare(dec("-2"), dec("3")), dec("-66.66666666666666666666"));
  EXPECT_EQ(budgetShare(dec("1"), dec("8")), dec("12.5"));
}

}  // namespace
}  // namespace pv
