#include "reports/criteria/report_kind.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include "core/testing/fake_clock.h"

namespace pv {
namespace {

TEST(ReportKind, KindsKeepTheirOrderTitlesGroupsAndDefaultPeriods) {
  struct Case {
    ReportKind kind;
    const char* title;
    const char* group;
    PeriodType period;
  };
  const Case cases[] = {
      {ReportKind::account, "Account balances", "General", PeriodType::currentYear},
      {ReportKind::cashflow, "Cash flow", "General", PeriodType::currentYear},
      {ReportKind::last30Days, "Last 30 days transactions", "General", PeriodType::currentYear},
      {ReportKind::transactions, "Transactions", "General", PeriodType::currentYear},
      {ReportKind::category, "Spending by category", "Category", PeriodType::currentYear},
      {ReportKind::subcategory, "Spending by subcategory", "Category", PeriodType::currentYear},
      {ReportKind::categoryByMonth, "Category by month", "Category", PeriodType::currentYear},
      {ReportKind::subcategoryByMonth, "Subcategory by month", "Category", PeriodType::currentYear},
      {ReportKind::payee, "Spending by payee", "Payee", PeriodType::currentYear},
      {ReportKind::payeeByMonth, "Payee by month", "Payee", PeriodType::currentYear},
      {ReportKind::budgetCategory, "Budget by category", "Budget", PeriodType::currentMonth},
      {ReportKind::budgetSubcategory, "Budget by subcategory", "Budget", PeriodType::currentMonth},
      {ReportKind::performanceByInvestments, "Performance by investments", "Investment reports",
       PeriodType::allDates},
  };
  ASSERT_EQ(reportKinds().size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.title);
    EXPECT_EQ(reportKinds()[i], c.kind);
    EXPECT_EQ(title(c.kind), QString::fromUtf8(c.title));
    EXPECT_EQ(group(c.kind), QString::fromUtf8(c.group));
    EXPECT_EQ(defaultPeriod(c.kind), Period(c.period));
  }
}

TEST(ReportKind, LastThirtyDaysIsTheThirtyOneDaysEndingOnTheClocksDay) {
  struct Case {
    QDate today;
    QDate first;
  };
  const Case cases[] = {
      {QDate(2024, 3, 10), QDate(2024, 2, 9)},   // leap year
      {QDate(2025, 3, 10), QDate(2025, 2, 8)},
      {QDate(2025, 1, 15), QDate(2024, 12, 16)},  // back into the year before
      {QDate(2024, 3, 31), QDate(2024, 3, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
    const FakeClock clock(QDateTime(c.today, QTime(12, 0), QTimeZone::utc()));
    const QDate today = clock.now().date();
    const std::optional<Period> fixed = fixedPeriodOn(ReportKind::last30Days, today);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(*fixed, Period(PeriodType::customDates, c.first, c.today));
    EXPECT_EQ(fixed->resolve(today).numberOfDays(), 31);
  }
  for (const ReportKind kind : reportKinds()) {
    if (kind != ReportKind::last30Days) {
      EXPECT_FALSE(fixedPeriodOn(kind, QDate(2024, 3, 10)).has_value());
    }
  }
}

}  // namespace
}  // namespace pv
