#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <optional>

#include "import/statements/statement_format.h"

namespace pv {
namespace {

// Hands out the list one sample at a time and counts what was taken.
struct Samples {
  QStringList list;
  int taken = 0;

  StatementSamples source() {
    return [this]() -> std::optional<QString> {
      if (taken == list.size()) return std::nullopt;
      return list[taken++];
    };
  }
};

TEST(DetectBankFeedFormat, ByTheLastExtensionInAnyCase) {
  const struct {
    const char* name;
    BankFeedFormat format;
  } cases[] = {
      {"statement.QFX", BankFeedFormat::ofx}, {"a.b.ofc", BankFeedFormat::ofx},
      {"x.OFX", BankFeedFormat::ofx},         {"statement.txt", BankFeedFormat::unknown},
      {"statement", BankFeedFormat::unknown}, {"csv", BankFeedFormat::csv},
      {"bank.Qif", BankFeedFormat::qif},      {"export.csv", BankFeedFormat::csv},
      {"ofx.csv.", BankFeedFormat::unknown},  {"", BankFeedFormat::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detectBankFeedFormat(QString::fromUtf8(c.name)), c.format);
  }
}

TEST(DetectDateFormat, TheFirstDateWithAPartAbove12DecidesAndReadingStopsThere) {
  Samples dayFirst{{"01/02/2024", "13/02/2024", "never read"}};
  EXPECT_EQ(detectDateFormat(dayFirst.source()), QifDateFormat::dayMonthYear);
  EXPECT_EQ(dayFirst.taken, 2);

  Samples monthFirst{{"01/02/2024", "12/25/2015", "25/12/2015"}};
  EXPECT_EQ(detectDateFormat(monthFirst.source()), QifDateFormat::monthDayYear);
  EXPECT_EQ(monthFirst.taken, 2);

  Samples neither{{"13/13/2024", "31/45/2024"}};
  EXPECT_EQ(detectDateFormat(neither.source()), std::nullopt);

  Samples yearFirst{{"2024-01-13", "01/02/2024", "13/01"}};
  EXPECT_EQ(detectDateFormat(yearFirst.source()), std::nullopt);
  EXPECT_EQ(yearFirst.taken, 3);

  Samples none;
  EXPECT_EQ(detectDateFormat(none.source()), std::nullopt);

  Samples afterNoise{{"Date", "", "x/y/z", "31.12.24"}};
  EXPECT_EQ(detectDateFormat(afterNoise.source()), QifDateFormat::dayMonthYear);
}

TEST(DetectDecimalSeparator, TheFirstAmountWithTwoDecimalsDecides) {
  Samples comma{{"Amount", "1.234,56", "12.50"}};
  EXPECT_EQ(detectDecimalSeparator(comma.source()), QifDecimalSeparator::comma);
  EXPECT_EQ(comma.taken, 2);

  Samples undecided{{"1,234", "12.5", "  ", "100"}};
  EXPECT_EQ(detectDecimalSeparator(undecided.source()), std::nullopt);

  Samples period{{"12.50", "3,40"}};
  EXPECT_EQ(detectDecimalSeparator(period.source()), QifDecimalSeparator::period);
  EXPECT_EQ(period.taken, 1);

  Samples trimmed{{" -3,40 ", "1.00"}};
  EXPECT_EQ(detectDecimalSeparator(trimmed.source()), QifDecimalSeparator::comma);

  Samples threeDecimals{{"1,234.567", ",99"}};
  EXPECT_EQ(detectDecimalSeparator(threeDecimals.source()), QifDecimalSeparator::comma);
}

}  // namespace
}  // namespace pv
