#include "core/decimal.h"

#include <gtest/gtest.h>

#include <QString>
#include <limits>
#include <unordered_set>

#include "core/error.h"
#include "core/rational.h"
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::dec;

TEST(Decimal, ParsesGrammarToPlainText) {
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"12.50", "12.5"},     {"-0", "0"},         {"+.5", "0.5"},       {"5.", "5"},
      {"-0.050", "-0.05"},   {"12e3", "12000"},   {"1.5E-3", "0.0015"}, {"000123", "123"},
      {"100", "100"},        {"1e+2", "100"},     {"0.000", "0"},       {"-12.34e1", "-123.4"},
      {"123456789012345678901234567890.123", "123456789012345678901234567890.123"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = Decimal::parse(std::string_view(c.text));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toStdString(), c.plain);
    EXPECT_EQ(Decimal::parse(QString::fromLatin1(c.text)), value);
  }
}

TEST(Decimal, RefusesTextOutsideTheGrammar) {
  const char* bad[] = {"", "+", "-", ".", "e5", "1e", "1e+", "1,5", " 1", "1 ", "1..2",
                       "--1", "1.2.3", "0x10", "١٢", "1e1001", "1e-1001", "1e999999999",
                       "1e99999999999999999999999"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Decimal::parse(QString::fromUtf8(text)).has_value());
  }
  // The cap counts digits, not characters: 2000 digits pass, 2001 do not.
  EXPECT_TRUE(Decimal::parse(std::string(2000, '7')).has_value());
  EXPECT_FALSE(Decimal::parse(std::string(2001, '7')).has_value());
  EXPECT_TRUE(Decimal::parse(std::string_view("1e1000")).has_value());
  EXPECT_EQ(Decimal::parse(std::string_view("1e-1000"))->scale(), 1000);
}

TEST(Decimal, PlainTextOfEveryParsedValueParsesBack) {
  // 1001 digits and e1000 parsed to a value whose 2001-digit text did not.
  EXPECT_FALSE(Decimal::parse(std::string(1001, '1') + "e1000").has_value());
  EXPECT_FALSE(Decimal::parse("." + std::string(1000, '1') + "e-1000").has_value());
  const std::string widest[] = {std::string(1000, '1') + "e1000", "." + std::string(999, '1') + "e-1000",
                                std::string(1999, '1') + "0e-1"};
  for (const std::string& text : widest) {
    SCOPED_TRACE(text.substr(0, 8));
    const std::optional<Decimal> value = Decimal::parse(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(Decimal::parse(value->toStdString()), value);
  }
}

TEST(Decimal, EqualityHashAndOrderIgnoreRepresentation) {
  EXPECT_EQ(dec("12.50"), dec("12.5"));
  EXPECT_EQ(dec("-0.00"), Decimal());
  EXPECT_EQ(dec("1e2"), Decimal(100));
  EXPECT_EQ(dec("12.50").hash(), dec("12.5").hash());
  // A value built through the wide path equals the same value built inline.
  const Decimal wide = dec("99999999999999999999") - dec("99999999999999999998");
  EXPECT_EQ(wide, Decimal(1));
  EXPECT_EQ(wide.hash(), Decimal(1).hash());
  std::unordered_set<Decimal> set{dec("1.0"), dec("1"), dec("1.00"), dec("2")};
  EXPECT_EQ(set.size(), 2u);

  EXPECT_LT(dec("-1"), dec("-0.5"));
  EXPECT_LT(dec("0.1"), dec("0.10000000000000000000001"));
  EXPECT_GT(dec("1e30"), dec("999999999999999999999999999999.9"));
  EXPECT_LT(dec("-1e30"), Decimal(std::numeric_limits<std::int64_t>::min()));
  EXPECT_EQ(dec("3.000") <=> dec("3"), std::strong_ordering::equal);
}

TEST(Decimal, ArithmeticIsExactAcrossTheInlineLimit) {
  EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.3"));
  EXPECT_EQ((dec("0.5") + dec("0.5")).toStdString(), "1");
  EXPECT_EQ(dec("1.25") * dec("-4"), Decimal(-5));
  EXPECT_EQ(dec("10") - dec("10.01"), dec("-0.01"));
  const Decimal max(std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ((max + Decimal(1)).toStdString(), "9223372036854775808");
  EXPECT_EQ((max * max).toStdString(), "85070591730234615847396907784232501249");
  EXPECT_EQ((-Decimal(std::numeric_limits<std::int64_t>::min())).toStdString(),
            "9223372036854775808");
  EXPECT_EQ(dec("0.000000000000000000001") + Decimal(1), dec("1.000000000000000000001"));
  EXPECT_EQ((dec("123456789012345678901234567890") - dec("123456789012345678901234567889")), Decimal(1));
}

TEST(Decimal, RoundsHalfAwayFromZeroAndTruncatesTowardZero) {
  struct Case {
    const char* value;
    int places;
    const char* rounded;
    const char* truncated;
  };
  const Case cases[] = {
      {"0.125", 2, "0.13", "0.12"},  {"-0.125", 2, "-0.13", "-0.12"}, {"2.5", 0, "3", "2"},
      {"-2.5", 0, "-3", "-2"},       {"-0.004", 2, "0", "0"},          {"1.005", 2, "1.01", "1"},
      {"12", 2, "12", "12"},         {"0.4999", 0, "0", "0"},
      {"1.00000000000000000000000000005", 28, "1.0000000000000000000000000001", "1"},
      {"1.00000000000000000000000000005", 29, "1.00000000000000000000000000005",
       "1.00000000000000000000000000005"},
      {"9.999999999999999999999999", 3, "10", "9.999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(dec(c.value).rounded(c.places).toStdString(), c.rounded);
    EXPECT_EQ(dec(c.value).truncated(c.places).toStdString(), c.truncated);
  }
  EXPECT_THROW((void)dec("1").rounded(-1), ArgumentError);
}

TEST(Decimal, FixedTextKeepsTrailingZeros) {
  EXPECT_EQ(dec("12.5").toFixed(2), QStringLiteral("12.50"));
  EXPECT_EQ(dec("12.5").toFixed(0), QStringLiteral("13"));
  EXPECT_EQ(dec("-0.004").toFixed(2), QStringLiteral("0.00"));
  EXPECT_EQ(dec("0.05").toFixed(3), QStringLiteral("0.050"));
  EXPECT_EQ(dec("1e20").toFixed(1), QStringLiteral("100000000000000000000.0"));
}

TEST(Decimal, ConvertsToIntegersAndDoubles) {
  EXPECT_EQ(dec("-12.9").toInt64(), -12);
  EXPECT_EQ(dec("9223372036854775807.9").toInt64(), std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(dec("9223372036854775808").toInt64().has_value());
  EXPECT_DOUBLE_EQ(dec("0.1").toDouble(), 0.1);
  EXPECT_EQ(dec("1e1000").toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(dec("-1e-1000").toDouble(), 0.0);
  EXPECT_EQ(Decimal::fromDoubleExact(0.125)->toStdString(), "0.125");
  EXPECT_EQ(Decimal::fromDoubleExact(0.1)->toStdString(),
            "0.1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(Decimal::fromDoubleExact(-1e20)->toStdString(), "-100000000000000000000");
  EXPECT_FALSE(Decimal::fromDoubleExact(std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_EQ(Decimal::fromUnscaled(1250, 2).toStdString(), "12.5");
  EXPECT_EQ(Decimal::fromUnscaled(12, -2).toStdString(), "1200");
}

TEST(Rational, QuotientsAreExactUntilCut) {
  const Rational third = Decimal(1) / Decimal(3);
  EXPECT_FALSE(third.terminates());
  EXPECT_EQ(third.toDecimal(20).toStdString(), "0.33333333333333333333");
  EXPECT_EQ((Decimal(-2) / Decimal(3)).toDecimal(4).toStdString(), "-0.6666");
  EXPECT_EQ((Decimal(-2) / Decimal(3)).rounded(4).toStdString(), "-0.6667");
  // A terminating quotient is exact, whatever the place limit.
  EXPECT_EQ((Decimal(1) / Decimal(1024)).toDecimal(2).toStdString(), "0.0009765625");
  EXPECT_EQ(third * Decimal(3), Rational(1));
  EXPECT_EQ((third + third + third).toDecimal(0), Decimal(1));
  EXPECT_LT(third, Rational(dec("0.34")));
  EXPECT_THROW((void)(Decimal(1) / Decimal()), ArgumentError);
  EXPECT_THROW((void)(Rational(1) / Rational()), ArgumentError);
}

}  // namespace
}  // namespace pv
