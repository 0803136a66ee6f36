#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/calculators/calc_dates.h"
#include "core/calculators/calc_input.h"
#include "core/calculators/calc_rounding.h"
#include "core/calculators/loan_calculator.h"
#include "core/calculators/mortgage_calculator.h"
#include "core/calculators/savings_calculator.h"
#include "core/money.h"

namespace pv {
namespace {

TEST(CalcNextMonth, KeepsToMonthEnds) {
  struct Case {
    QDate from;
    QDate to;
  };
  const Case cases[] = {
      {QDate(2024, 1, 31), QDate(2024, 2, 29)},  {QDate(2023, 1, 31), QDate(2023, 2, 28)},
      {QDate(2023, 2, 28), QDate(2023, 3, 31)},  {QDate(2024, 2, 28), QDate(2024, 3, 28)},
      {QDate(2024, 2, 29), QDate(2024, 3, 31)},  {QDate(2024, 4, 30), QDate(2024, 5, 31)},
      {QDate(2024, 1, 30), QDate(2024, 2, 29)},  {QDate(2024, 12, 15), QDate(2025, 1, 15)},
      {QDate(2024, 12, 31), QDate(2025, 1, 31)}, {QDate(2024, 3, 30), QDate(2024, 4, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
    EXPECT_EQ(calcNextMonth(c.from), c.to);
  }
  EXPECT_FALSE(calcNextMonth(QDate()).isValid());
}

TEST(CalcFixed2, RoundsTheExactBinaryValueHalfAwayFromZero) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.125, "0.13"},   {-0.125, "-0.13"}, {2.675, "2.67"},  // 2.675 is 2.67499999… in binary
      {1.005, "1.00"},   {0.005, "0.01"},   {2.5, "2.50"},   {-0.001, "0.00"},
      {-0.0, "0.00"},    {0.0, "0.00"},     {-0.004999, "0.00"}, {-0.005, "-0.01"},
      {83.333333333333, "83.33"}, {1e20, "100000000000000000000.00"},
      {std::numeric_limits<double>::denorm_min(), "0.00"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(calcFixed2(c.value), QString::fromLatin1(c.text));
  }
}

TEST(ParseCalcInt, AcceptsASignAndAsciiDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  const Case cases[] = {
      {"+7", 7},
      {" 12 ", 12},
      {"", 0},
      {" \t ", 0},
      {"-0", 0},
      {"0012", 12},
      {"-42", -42},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"+", std::nullopt},
      {"--1", std::nullopt},
      {"+-1", std::nullopt},
      {"1 2", std::nullopt},
      {"١٢", std::nullopt},
      {"1,000", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCalcInt(QString::fromUtf8(c.text)), c.value);
  }
}

TEST(ParseCalcNumber, ReadsAmountsInTheUsersMarks) {
  const NumberMarks point;
  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  struct Case {
    const char* text;
    const NumberMarks* marks;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"", &point, 0.0},
      {"   ", &comma, 0.0},
      {" 1,234.56 ", &point, 1234.56},
      {"1.234,56", &comma, 1234.56},
      {"12,5", &comma, 12.5},
      {"-0.5", &point, -0.5},
      {"1e3", &point, 1000.0},
      {"abc", &point, std::nullopt},
      {"2*3", &point, std::nullopt},  // no calculations in these fields
      {"1e400", &point, std::nullopt},  // an amount, but beyond a double
      {"-1e400", &point, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCalcNumber(QString::fromUtf8(c.text), *c.marks), c.value);
  }
}

TEST(CalculateLoan, ZeroRateSpreadsTheAmountEvenly) {
  const LoanResult loan = calculateLoan(12, 1000, 0);
  EXPECT_DOUBLE_EQ(loan.payment, 1000.0 / 12);
  EXPECT_EQ(loan.totalInterest, 0.0);
  ASSERT_EQ(loan.rows.size(), 12U);
  EXPECT_EQ(loan.rows.front().number, 1);
  EXPECT_EQ(loan.rows.back().number, 12);
  EXPECT_NEAR(loan.rows.back().balance, 0.0, 1e-9);
  EXPECT_TRUE(loan.isFinite());
}

TEST(CalculateLoan, InterestFollowsTheBalance) {
  const LoanResult loan = calculateLoan(12, 1000, 12);
  EXPECT_EQ(calcFixed2(loan.payment), QStringLiteral("88.85"));
  ASSERT_EQ(loan.rows.size(), 12U);
  EXPECT_DOUBLE_EQ(loan.rows[0].interest, 10.0);
  EXPECT_DOUBLE_EQ(loan.rows[0].principal, loan.payment - 10.0);
  EXPECT_DOUBLE_EQ(loan.rows[1].interest, loan.rows[0].balance * 0.01);
  EXPECT_NEAR(loan.rows.back().balance, 0.0, 1e-9);
  EXPECT_NEAR(loan.totalInterest, 12 * loan.payment - 1000, 1e-9);
}

TEST(CalculateLoan, NoMonthsAndNonFiniteResults) {
  for (const int months : {0, -3}) {
    const LoanResult loan = calculateLoan(months, 1000, 5);
    EXPECT_EQ(loan.payment, 0.0);
    EXPECT_TRUE(loan.rows.empty());
    EXPECT_TRUE(loan.isFinite());
  }
  EXPECT_FALSE(calculateLoan(12, 1e308, 1e308).isFinite());
  EXPECT_FALSE(calculateLoan(2, std::numeric_limits<double>::quiet_NaN(), 0).isFinite());
}

TEST(CalculateMortgage, RowsStepByMonthEnds) {
  struct Case {
    QDate closing;
    QDate first, second, third;
  };
  const Case cases[] = {
      {QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 31), QDate(2024, 4, 30)},
      {QDate(2024, 1, 30), QDate(2024, 2, 29), QDate(2024, 3, 31), QDate(2024, 4, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closing.toString(Qt::ISODate).toStdString());
    const MortgageResult m = calculateMortgage(c.closing, 1, 6, 0, 1000, 0, 0);
    ASSERT_EQ(m.rows.size(), 12U);
    EXPECT_EQ(m.rows[0].date, c.first);
    EXPECT_EQ(m.rows[1].date, c.second);
    EXPECT_EQ(m.rows[2].date, c.third);
  }
}

TEST(CalculateMortgage, MortgageInsuranceUntilTheBalanceReachesEightyPercent) {
  const MortgageResult m = calculateMortgage(QDate(2024, 1, 15), 30, 6, 200000, 180000, 1200, 2400);
  EXPECT_EQ(m.months, 360);
  ASSERT_EQ(m.rows.size(), 360U);
  const double loanPayment = monthlyPayment(360, 180000, 6);
  EXPECT_DOUBLE_EQ(m.monthlyPayment, loanPayment + 200 + 100);
  EXPECT_GT(m.rows[0].balance, 160000);
  int insured = 0;
  double interest = 0;
  for (const MortgageRow& row : m.rows) {
    const bool above = row.balance / 200000 > 0.8;
    EXPECT_EQ(row.pmi, above ? 75.0 : 0.0);
    EXPECT_DOUBLE_EQ(row.outlay, m.monthlyPayment + row.pmi);
    EXPECT_EQ(row.tax, 200.0);
    EXPECT_EQ(row.insurance, 100.0);
    insured += above ? 1 : 0;
    interest += row.interest;
  }
  EXPECT_GT(insured, 0);
  EXPECT_LT(insured, 360);
  EXPECT_EQ(m.rows[static_cast<std::size_t>(insured)].pmi, 0.0);  // insurance ends and stays ended
  EXPECT_DOUBLE_EQ(m.totalPmi, 75.0 * insured);
  EXPECT_DOUBLE_EQ(m.totalInterest, interest);
  EXPECT_NEAR(m.rows.back().balance, 0.0, 1e-6);
  EXPECT_TRUE(m.isFinite());
}

TEST(CalculateMortgage, NoPropertyValueMeansNoMortgageInsurance) {
  const MortgageResult m = calculateMortgage(QDate(2024, 1, 15), 30, 6, 0, 180000, 0, 0);
  for (const MortgageRow& row : m.rows) EXPECT_EQ(row.pmi, 0.0);
  EXPECT_EQ(m.totalPmi, 0.0);
  const MortgageResult none = calculateMortgage(QDate(2024, 1, 15), 0, 6, 0, 180000, 1200, 0);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.monthlyPayment, 100.0);
}

TEST(CalculateSavings, DepositsFirstInterestAMonthLater) {
  const SavingsResult s = calculateSavings(2, QDate(2024, 1, 31), 12, 100, 0);
  ASSERT_EQ(s.rows.size(), 3U);
  EXPECT_EQ(s.rows[0].number, 1);
  EXPECT_EQ(s.rows[0].date, QDate(2024, 1, 31));
  EXPECT_EQ(s.rows[0].deposit, 100.0);
  EXPECT_EQ(s.rows[0].interest, 0.0);
  EXPECT_EQ(calcFixed2(s.rows[0].balance), QStringLiteral("100.00"));
  EXPECT_EQ(s.rows[1].date, QDate(2024, 2, 29));
  EXPECT_EQ(calcFixed2(s.rows[1].interest), QStringLiteral("1.00"));
  EXPECT_EQ(calcFixed2(s.rows[1].balance), QStringLiteral("201.00"));
  const SavingsRow& closing = s.rows[2];
  EXPECT_EQ(closing.number, std::nullopt);
  EXPECT_EQ(closing.deposit, std::nullopt);
  EXPECT_EQ(closing.date, QDate(2024, 3, 31));
  EXPECT_EQ(calcFixed2(closing.interest), QStringLiteral("2.01"));
  EXPECT_EQ(calcFixed2(closing.balance), QStringLiteral("203.01"));
  EXPECT_EQ(s.finalBalance, closing.balance);
  EXPECT_EQ(calcFixed2(s.totalInterest), QStringLiteral("3.01"));
  EXPECT_TRUE(s.isFinite());
}

TEST(CalculateSavings, NoMonthsAndNegativeMonths) {
  const SavingsResult zero = calculateSavings(0, QDate(2024, 5, 1), 12, 50, 100);
  ASSERT_EQ(zero.rows.size(), 1U);
  EXPECT_EQ(zero.rows[0].date, QDate(2024, 5, 1));
  EXPECT_EQ(zero.rows[0].interest, 0.0);
  EXPECT_EQ(zero.rows[0].balance, 100.0);
  EXPECT_EQ(zero.finalBalance, 100.0);

  const SavingsResult negative = calculateSavings(-1, QDate(2024, 5, 1), 12, 50, 100);
  EXPECT_TRUE(negative.rows.empty());
  EXPECT_EQ(negative.finalBalance, 100.0);
  EXPECT_EQ(negative.totalInterest, 0.0);
  EXPECT_FALSE(calculateSavings(3, QDate(2024, 5, 1), 12, std::numeric_limits<double>::infinity(), 0)
                   .isFinite());
}

}  // namespace
}  // namespace pv
