#include "core/money.h"

#include <gtest/gtest.h>
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::dec;
using testing::kUsMarks;

const NumberMarks kEuro{QStringLiteral(","), QStringLiteral(".")};
const NumberMarks kSpace{QStringLiteral(","), QStringLiteral(" ")};
const NumberMarks kPlain{QStringLiteral("."), QString()};

TEST(FormatAmount, FollowsMarksPlacesAndSymbol) {
  struct Case {
    const char* amount;
    int places;
    NumberMarks marks;
    QString symbol;
    QString expected;
  };
  const Case cases[] = {
      {"-0.004", 2, kUsMarks, QStringLiteral("$"), QStringLiteral("$0.00")},
      {"-0.005", 2, kUsMarks, QStringLiteral("$"), QStringLiteral("-$0.01")},
      {"1234567.891", 2, kEuro, QStringLiteral("\u20AC"), QStringLiteral("\u20AC1.234.567,89")},
      {"999", 2, kUsMarks, QStringLiteral("$"), QStringLiteral("$999.00")},
      {"1000", 2, kUsMarks, QStringLiteral("$"), QStringLiteral("$1,000.00")},
      {"1234.5", 2, kUsMarks, QStringLiteral("CHF"), QStringLiteral("CHF 1,234.50")},
      {"1234.5", 2, kUsMarks, QStringLiteral("CA$"), QStringLiteral("CA$1,234.50")},
      {"1234.5", 2, kSpace, QString(), QStringLiteral("1 234,50")},
      {"1234567", 2, kPlain, QStringLiteral("$"), QStringLiteral("$1234567.00")},
      {"12", 2, kUsMarks, QStringLiteral("Kč"), QStringLiteral("Kč 12.00")},
      {"12", 0, kUsMarks, QStringLiteral("\U0001D400"), QStringLiteral("\U0001D400 12")},  // astral letter
      {"2.5", 0, kUsMarks, QStringLiteral("$"), QStringLiteral("$3")},
      {"-2.5", 0, kUsMarks, QStringLiteral("$"), QStringLiteral("-$3")},
      {"-1234.5678", 3, kUsMarks, QStringLiteral("KWD"), QStringLiteral("-KWD 1,234.568")},
      {"0", 2, kUsMarks, QStringLiteral("$"), QStringLiteral("$0.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    EXPECT_EQ(formatAmount(dec(c.amount), c.places, c.marks, c.symbol), c.expected);
  }
  EXPECT_EQ(formatAmount(dec("1234.5")), QStringLiteral("$1,234.50"));
}

TEST(AmountEntryText, IsPlainAndEditable) {
  EXPECT_EQ(amountEntryText(dec("1000.10"), kUsMarks), QStringLiteral("1000.1"));
  EXPECT_EQ(amountEntryText(dec("1000.10"), kEuro), QStringLiteral("1000,1"));
  EXPECT_EQ(amountEntryText(dec("1000.10"), kUsMarks, 2), QStringLiteral("1000.10"));
  EXPECT_EQ(amountEntryText(dec("-0.125"), kEuro, 2), QStringLiteral("-0,13"));
  EXPECT_EQ(amountEntryText(dec("12"), kEuro), QStringLiteral("12"));
}

TEST(WithDecimalMark, ReplacesOnlyTheFirstPoint) {
  EXPECT_EQ(withDecimalMark(QStringLiteral("1.2.3"), kEuro), QStringLiteral("1,2.3"));
  EXPECT_EQ(withDecimalMark(QStringLiteral("1.5"), kUsMarks), QStringLiteral("1.5"));
  EXPECT_EQ(withDecimalMark(QStringLiteral("15"), kEuro), QStringLiteral("15"));
}

TEST(GroupedInt, GroupsTheMagnitude) {
  EXPECT_EQ(groupedInt(-1234, kUsMarks), QStringLiteral("-1,234"));
  EXPECT_EQ(groupedInt(0, kUsMarks), QStringLiteral("0"));
  EXPECT_EQ(groupedInt(999, kUsMarks), QStringLiteral("999"));
  EXPECT_EQ(groupedInt(1234567, kSpace), QStringLiteral("1 234 567"));
  EXPECT_EQ(groupedInt(std::numeric_limits<std::int64_t>::min(), kUsMarks),
            QStringLiteral("-9,223,372,036,854,775,808"));
}

}  // namespace
}  // namespace pv
