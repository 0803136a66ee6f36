#include "ui/import/statements/statement_import_options.h"

#include <gtest/gtest.h>

#include "app/preferences/system_region.h"

namespace pv {
namespace {

const NumberMarks kPoint{QStringLiteral("."), QStringLiteral(",")};
const NumberMarks kComma{QStringLiteral(","), QStringLiteral(".")};

TEST(RegionFallbacks, DateOrderFollowsTheCountryAndTheSeparatorTheNumberMarks) {
  struct Case {
    std::optional<Locale> region;
    NumberMarks marks;
    QifDateFormat date;
    QifDecimalSeparator separator;
  };
  const Case cases[] = {
      {Locale{QStringLiteral("en"), QStringLiteral("US")}, kPoint, QifDateFormat::monthDayYear,
       QifDecimalSeparator::period},
      // A GB user writes 12.5: reading it with a decimal comma would give 125.
      {Locale{QStringLiteral("en"), QStringLiteral("GB")}, kPoint, QifDateFormat::dayMonthYear,
       QifDecimalSeparator::period},
      {Locale{QStringLiteral("de"), QStringLiteral("DE")}, kComma, QifDateFormat::dayMonthYear,
       QifDecimalSeparator::comma},
      {std::nullopt, kPoint, QifDateFormat::dayMonthYear, QifDecimalSeparator::period},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region ? c.region->name().toStdString() : std::string("none"));
    EXPECT_EQ(localeDefaultDateFormat(c.region), c.date);
    EXPECT_EQ(localeDefaultDecimalSeparator(c.marks), c.separator);
  }
}

constexpr RegionFallbacks kFallbacks{QifDateFormat::yearMonthDay, QifDecimalSeparator::comma};

TEST(SeededOptions, TakesWhatTheSamplesDecideAndTheFallbacksForTheRest) {
  struct Case {
    const char* name;
    const char* text;
    BankFeedFormat format;
    QifDateFormat date;
    bool dateDetected;
    QifDecimalSeparator separator;
    bool separatorDetected;
  };
  const Case cases[] = {
      {"day above 12", "!Type:Bank\nD31/12/2024\nT-4.50\n^\n", BankFeedFormat::qif, QifDateFormat::dayMonthYear, true,
       QifDecimalSeparator::period, true},
      {"month above 12", "!Type:Bank\nD12/31/2024\nT-4\n^\n", BankFeedFormat::qif, QifDateFormat::monthDayYear,
       true, QifDecimalSeparator::comma, false},
      {"undecided", "!Type:Bank\nD05/06/2024\nT-4\n^\n", BankFeedFormat::qif, QifDateFormat::yearMonthDay, false,
       QifDecimalSeparator::comma, false},
      {"ofx has no samples", "<OFX></OFX>", BankFeedFormat::ofx, QifDateFormat::yearMonthDay, false,
       QifDecimalSeparator::comma, false},
      {"legacy csv", "1,25/03/2024,Shop,Food,,12.50,,,memo\n", BankFeedFormat::csv, QifDateFormat::dayMonthYear,
       true, QifDecimalSeparator::period, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StatementImportOptions seeded =
        seededOptions({}, QString::fromUtf8(c.text), c.format, kFallbacks);
    EXPECT_EQ(seeded.dateFormat, c.date);
    EXPECT_EQ(seeded.dateFormatDetected, c.dateDetected);
    EXPECT_EQ(seeded.decimalSeparator, c.separator);
    EXPECT_EQ(seeded.decimalSeparatorDetected, c.separatorDetected);
  }
  StatementImportOptions detected;
  detected.dateFormatDetected = true;
  EXPECT_EQ(seededOptions(detected, QStringLiteral("D31/12/2024"), BankFeedFormat::unknown, kFallbacks), detected);
}

TEST(SeededOptions, ReadsTheCsvSamplesWithTheDelimiterAndColumnsInForce) {
  const QString text = QStringLiteral("Date;Payee;Amount\n25/03/2024;Shop;-12,50\n");
  StatementImportOptions options;
  options.useLegacyLayout = false;
  options.customColumns = singleAmountLayout();
  // Split on commas the rows have no third cell: no amount to decide by.
  const StatementImportOptions byComma = seededOptions(options, text, BankFeedFormat::csv, kFallbacks);
  EXPECT_FALSE(byComma.decimalSeparatorDetected);
  EXPECT_EQ(byComma.decimalSeparator, QifDecimalSeparator::comma);
  options.delimiter = u';';
  const StatementImportOptions bySemicolon = seededOptions(options, text, BankFeedFormat::csv, kFallbacks);
  EXPECT_EQ(bySemicolon.dateFormat, QifDateFormat::dayMonthYear);
  EXPECT_TRUE(bySemicolon.dateFormatDetected);
  EXPECT_EQ(bySemicolon.decimalSeparator, QifDecimalSeparator::comma);
  EXPECT_TRUE(bySemicolon.decimalSeparatorDetected);
  EXPECT_EQ(bySemicolon.columns(), singleAmountLayout());
}

}  // namespace
}  // namespace pv
