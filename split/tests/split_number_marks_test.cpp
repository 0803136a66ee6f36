// Reading typed amounts and writing shares under the number marks in force.
#include <gtest/gtest.h>

#include "split/state/split_number_marks.h"
#include "split/tests/split_builders.h"

namespace pv {
namespace {

using testing::dec;

TEST(SplitNumberMarks, ReadsTypedAmountsUnderEachDecimalMark) {
  const SplitNumberMarks point = SplitNumberMarks::of({});
  const SplitNumberMarks comma = SplitNumberMarks::of({.decimal = ",", .group = "."});
  EXPECT_FALSE(point.parser);
  EXPECT_TRUE(comma.parser);
  const struct {
    const char* typed;
    std::optional<const char*> underPoint;
    std::optional<const char*> underComma;
  } cases[] = {{" 12,5 ", "12.5", "12.5"},  {"12.5", "12.5", "12.5"},     {"1,234.50", std::nullopt, "1234.5"},
               {"1.234,50", std::nullopt, "1234.5"}, {"", std::nullopt, std::nullopt}, {"abc", std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto expect = [](std::optional<Decimal> read, std::optional<const char*> want) {
      ASSERT_EQ(read.has_value(), want.has_value());
      if (read) {
        EXPECT_EQ(*read, dec(*want));
      }
    };
    expect(point.amount(QString::fromUtf8(c.typed)), c.underPoint);
    expect(comma.amount(QString::fromUtf8(c.typed)), c.underComma);
  }
  EXPECT_EQ(comma.prefill(dec("12.50")), "12,5");
  EXPECT_EQ(point.prefill(dec("-3")), "-3");
  EXPECT_EQ(point, SplitNumberMarks{}) << "only the marks count";
}

TEST(SplitNumberMarks, SharesShowEveryDigitTheyHave) {
  const NumberMarks comma{.decimal = ",", .group = "."};
  EXPECT_EQ(formatSplitAmount(dec("1234.5"), "USD", {}), "1234.50 USD");
  EXPECT_EQ(formatSplitAmount(dec("0.125"), "USD", {}), "0.125 USD");
  EXPECT_EQ(formatSplitAmount(dec("5"), "JPY", {}, 0), "5 JPY");
  EXPECT_EQ(formatSplitAmount(dec("2.5"), "EUR", comma), "2,50 EUR");
  EXPECT_EQ(formatSplitAmount(dec("-7"), "USD", {}), "-7.00 USD");
}

}  // namespace
}  // namespace pv
