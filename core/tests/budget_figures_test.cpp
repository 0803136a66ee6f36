#include "core/budget_figures.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::day;
using testing::dec;

using testing::BP;



// Answers from a fixed table of (window text → actuals) and counts the calls.
class FakeActuals {
 public:
  void set(const char* window, ActualAmounts amounts) {
    amounts_[QString::fromLatin1(window)] = std::move(amounts);
  }
  ActualFor function() {
    return [this](const DateRange& window) {
      ++calls_[window.toString()];
      return amounts_.value(window.toString());
    };
  }
  [[nodiscard]] const std::map<QString, int>& calls() const { return calls_; }

 private:
  QHash<QString, ActualAmounts> amounts_;
  std::map<QString, int> calls_;
};

TEST(BudgetFigures, ParentCoversItsSubtreeInItsOwnWindow) {
  const BudgetCategory categories[] = {
      {1, "Auto", dec("-100"), BP::oneMonth},
      {2, "Auto:Fuel", dec("-60"), BP::oneYear},
      {3, "Auto:Fuel:Diesel", dec("0"), BP::oneWeek},
      {4, "Food", dec("-310"), BP::oneMonth},
  };
  const BudgetMonthRecord records[] = {
      {3, day("2025-03-01"), dec("-31")},  // March only
      {3, day("2025-07-01"), dec("-10")},
  };
  FakeActuals actuals;
  actuals.set("2025-03-01..2025-03-31", {{1, dec("-40")}, {2, dec("-12")}, {3, dec("-3")}});
  actuals.set("2025-01-01..2025-12-31", {{2, dec("-50")}, {3, dec("-9")}, {4, dec("-999")}});

  const BudgetFigures figures =
      budgetFigures(categories, actuals.function(), records, day("2025-03-10"));

  ASSERT_EQ(figures.size(), 4u);
  QStringList order;
  for (const BudgetFigure& f : figures.inOrder()) order.append(f.name);
  EXPECT_EQ(order.join(u','), "Auto,Auto:Fuel,Auto:Fuel:Diesel,Food");

  // Auto, in March: its own -100, Fuel's yearly -60 for March (-5), Diesel's
  // March record (-31).
  EXPECT_EQ(*figures.find("Auto"), (BudgetFigure{"Auto", BP::oneMonth, dec("-136"), dec("-55")}));
  // Fuel, over the year: -60 and both of Diesel's records.
  EXPECT_EQ(*figures.find("Auto:Fuel"),
            (BudgetFigure{"Auto:Fuel", BP::oneYear, dec("-101"), dec("-59")}));
  // Diesel has no limit of its own, so its window is the month.
  EXPECT_EQ(*figures.find("Auto:Fuel:Diesel"),
            (BudgetFigure{"Auto:Fuel:Diesel", BP::oneMonth, dec("-31"), dec("-3")}));
  EXPECT_EQ(*figures.find("Food"), (BudgetFigure{"Food", BP::oneMonth, dec("-310"), dec("0")}));
  EXPECT_EQ(figures.find("Auto:Fu"), nullptr);

  // One call per distinct window, however many paths share it.
  const std::map<QString, int> expectedCalls = {{"2025-01-01..2025-12-31", 1},
                                                {"2025-03-01..2025-03-31", 1}};
  EXPECT_EQ(actuals.calls(), expectedCalls);
}

TEST(BudgetFigures, PrefixOnlyPathsAndRepeatedNames) {
  const BudgetCategory categories[] = {
      {1, "A:B", dec("-70"), BP::oneWeek},
      {2, "X", dec("0"), BP::oneYear},
      {3, "X", dec("-14"), BP::oneWeek},
      {4, "X", dec("-500"), BP::oneYear},  // the first non-zero limit is kept
      {5, "A:Bee", dec("-31"), BP::oneMonth},
  };
  FakeActuals actuals;
  actuals.set("2024-03-01..2024-03-31", {{1, dec("-20")}, {5, dec("-1")}});
  actuals.set("2024-03-04..2024-03-10", {{2, dec("-1")}, {3, dec("-2")}, {4, dec("-4")}});

  const BudgetFigures figures =
      budgetFigures(categories, actuals.function(), {}, day("2024-03-07"));

  // A exists only as a prefix: monthly, covering both A:B and A:Bee in March.
  const BudgetFigure* a = figures.find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->period, BP::oneMonth);
  EXPECT_EQ(a->budget, dec("-341"));  // -70 × 31/7 = -310, and -31
  EXPECT_EQ(a->actual, dec("-21"));

  // A:B is weekly; A:Bee is not under it although its name starts with "A:B".
  EXPECT_EQ(*figures.find("A:B"), (BudgetFigure{"A:B", BP::oneWeek, dec("-70"), dec("0")}));

  // Every category named X counts, in the week of the kept one (-14 weekly).
  const BudgetFigure* x = figures.find("X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->period, BP::oneWeek);
  EXPECT_EQ(x->budget, dec("-23.40860215053763440860"));  // -14, and -500 × 7/31 ÷ 12
  EXPECT_EQ(x->actual, dec("-7"));
}

TEST(BudgetFigures, DerivedValues) {
  struct Case {
    const char* budget;
    const char* actual;
    const char* used;
    bool isOver;
    double fraction;
  };
  const Case cases[] = {
      {"-100", "-120", "120", true, 1.2},  {"-100", "-40", "40", false, 0.4},
      {"-100", "30", "-30", false, -0.3},  {"100", "150", "150", false, 1.5},
      {"0", "-25", "25", false, 0.0},      {"0", "0", "0", false, 0.0},
      {"-100", "-100", "100", false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.budget) + " / " + c.actual);
    const BudgetFigure figure{"Auto", BP::oneMonth, dec(c.budget), dec(c.actual)};
    EXPECT_EQ(figure.used(), dec(c.used));
    EXPECT_EQ(figure.isOver(), c.isOver);
    EXPECT_DOUBLE_EQ(figure.fraction(), c.fraction);
  }
}

}  // namespace
}  // namespace pv
