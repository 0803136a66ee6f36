#include "core/amount_parsing.h"

#include <gtest/gtest.h>

#include "core/tests/in_memory_functions.h"
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::InMemoryFunctions;
using testing::MemoryAccount;

using testing::dec;
using testing::kCommaMarks;
using testing::kUsMarks;

const NumberMarks kSwiss{QStringLiteral("."), QStringLiteral("'")};

struct ReadCase {
  const char* text;
  const char* value;  // nullptr: not a number
};

void expectAmountReadings(const std::optional<NumberMarks>& marks, std::initializer_list<ReadCase> cases) {
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Decimal> value = parseAmount(QString::fromUtf8(c.text), marks);
    if (c.value == nullptr) {
      EXPECT_EQ(value, std::nullopt);
    } else {
      EXPECT_EQ(value, dec(c.value));
    }
  }
}

TEST(ParseAmount, ReadsPointDecimalMarks) {
  expectAmountReadings(kUsMarks, {{"1,234.56", "1234.56"},
                       {"1,234", "1234"},
                       {"12,50", "12.5"},
                       {"0,125", "0.125"},
                       {"1234,567", "1234.567"},
                       {"12,3456", "12.3456"},
                       {"1,234,567", "1234567"},
                       {"1,234,56", nullptr},
                       {"1 234", nullptr},  // spaces are removed only in search fields
                       {"12e3", "12000"},
                       {"-0.5", "-0.5"},
                       {"+5", "5"},
                       {"$5", nullptr},
                       {"\u22125", nullptr},
                       {"\u0661\u0662", nullptr},  // ASCII digits only
                       {".", nullptr},
                       {"", nullptr},
                       {"   ", nullptr},
                       {"  12  ", "12"}});
  EXPECT_EQ(parseAmount(QString(), kUsMarks), std::nullopt);
}

TEST(ParseAmount, ReadsCommaDecimalMarks) {
  expectAmountReadings(kCommaMarks, {{"1.234,56", "1234.56"},
                          {"1.234", "1234"},
                          {"1.234.567", "1234567"},
                          {"12,5", "12.5"},
                          {"1,234", "1.234"},
                          {"1,234,567", "1234567"},
                          {"1,2,3", nullptr},
                          {"12.5", "12.5"},
                          {"0.125", "0.125"},
                          {"1234.5", "1234.5"},
                          {"1,234.5", "1234.5"}});
}

TEST(ParseAmount, ReadsLenientlyWithoutMarks) {
  expectAmountReadings(std::nullopt, {{"1.234,56", "1234.56"},
                                {"1,234.56", "1234.56"},
                                {"12,5", "12.5"},
                                {"0,125", "125"},
                                {"1,234,56", nullptr}});
}

TEST(ParseAmount, EvaluatesCalculationsWhenAsked) {
  EXPECT_EQ(parseAmount(QStringLiteral("10/4"), kUsMarks, {.decimalPlaces = 2, .expression = true}), dec("2.5"));
  EXPECT_EQ(parseAmount(QStringLiteral("10/4"), kUsMarks), std::nullopt);
  EXPECT_EQ(parseAmount(QStringLiteral("1/3"), kUsMarks, {.expression = true}), dec("0.3333333333"));
  EXPECT_EQ(parseAmount(QStringLiteral("2/3"), kUsMarks, {.decimalPlaces = 0, .expression = true}), dec("1"));
  // "+" makes a calculation, and the language has no unary plus.
  EXPECT_EQ(parseAmount(QStringLiteral("+5"), kUsMarks, {.expression = true}), std::nullopt);
  EXPECT_EQ(parseAmount(QStringLiteral("-5"), kUsMarks, {.expression = true}), dec("-5"));
  // Ambiguous numbers are accepted in calculations.
  EXPECT_EQ(parseAmount(QStringLiteral("2 * 1.234"), kCommaMarks, {.expression = true}), dec("2468"));
  EXPECT_EQ(parseAmount(QStringLiteral("10+2,5"), kCommaMarks, {.expression = true}), dec("12.5"));
  // A calculation needs marks.
  EXPECT_EQ(parseAmount(QStringLiteral("1+1"), std::nullopt, {.expression = true}), std::nullopt);
  EXPECT_EQ(parseAmount(QStringLiteral("1/0"), kUsMarks, {.expression = true}), std::nullopt);

  InMemoryFunctions functions({MemoryAccount{QStringLiteral("Card"), dec("-250.40"), {}, {}, std::nullopt}});
  EXPECT_EQ(parseAmount(QStringLiteral("-Balance(\"Card\") * 2"), kUsMarks,
                        {.decimalPlaces = 2, .expression = true, .functions = &functions}),
            dec("500.8"));
  EXPECT_EQ(parseAmount(QStringLiteral("Balance(\"Card\")"), kUsMarks, {.expression = true}), std::nullopt);
}

TEST(AmountAmbiguity, ReportsTextsThatReadTwoWays) {
  struct Case {
    const char* text;
    NumberMarks marks;
    std::optional<int> places;
    const char* decimalReading;  // nullptr: not ambiguous
    const char* wholeReading;
  };
  const Case cases[] = {
      {"1.234", kCommaMarks, std::nullopt, "1,234", "1234"},
      {" 1.234 ", kCommaMarks, 3, "1,234", "1234"},
      {"1.234", kCommaMarks, 2, nullptr, nullptr},
      {"-1.234", kCommaMarks, std::nullopt, "-1,234", "-1234"},
      {"123.456", kCommaMarks, std::nullopt, "123,456", "123456"},
      {"0.234", kCommaMarks, std::nullopt, nullptr, nullptr},
      {"1234.567", kCommaMarks, std::nullopt, nullptr, nullptr},
      {"1.2345", kCommaMarks, std::nullopt, nullptr, nullptr},
      {"1.234.567", kCommaMarks, std::nullopt, nullptr, nullptr},
      {"1,234", kSwiss, std::nullopt, "1.234", "1234"},
      {"1,234", kSwiss, 4, "1.234", "1234"},
      {"1,234", kSwiss, 2, nullptr, nullptr},
      {"1,234", kUsMarks, std::nullopt, nullptr, nullptr},
      {"1.234", kUsMarks, std::nullopt, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<AmountAmbiguity> a = amountAmbiguity(QString::fromUtf8(c.text), c.marks, c.places);
    if (c.decimalReading == nullptr) {
      EXPECT_EQ(a, std::nullopt);
      continue;
    }
    ASSERT_TRUE(a);
    EXPECT_EQ(a->typed, QString::fromUtf8(c.text).trimmed());
    EXPECT_EQ(a->decimalReading, QString::fromUtf8(c.decimalReading));
    EXPECT_EQ(a->wholeReading, QString::fromUtf8(c.wholeReading));
  }
  EXPECT_EQ(amountAmbiguity(QStringLiteral("1.234"), std::nullopt, std::nullopt), std::nullopt);

  const AmountAmbiguity a = *amountAmbiguity(QStringLiteral("1.234"), kCommaMarks, std::nullopt);
  EXPECT_EQ(a.message(), QStringLiteral("1.234 can be read two ways. Type 1,234 or 1234."));
  const QMap<QString, QString> args{{QStringLiteral("typed"), QStringLiteral("1.234")},
                                    {QStringLiteral("decimalReading"), QStringLiteral("1,234")},
                                    {QStringLiteral("wholeReading"), QStringLiteral("1234")}};
  EXPECT_EQ(a.args(), args);
}

TEST(LooksLikeAmountExpression, LooksForOperatorsAfterTheSign) {
  const std::pair<const char*, bool> cases[] = {
      {"-5", false},  {"\u22125", false}, {" -5 ", false}, {"5-3", true}, {"5\u22123", true}, {"2*3", true},
      {"+5", true},   {"(5)", true},      {"10/4", true},  {"12", false}, {"", false},        {"1,234.5", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(looksLikeAmountExpression(QString::fromUtf8(text)), expected);
  }
}

TEST(UnderstoodAmount, ShowsHowTheTextWasRead) {
  const auto line = [](const char* text, const std::optional<NumberMarks>& marks, std::optional<int> places,
                       const UnderstoodAmountOptions& options = {}) {
    return understoodAmount(QString::fromUtf8(text), marks, places, options);
  };
  EXPECT_EQ(line("1234.5", kUsMarks, 2), QStringLiteral("= 1,234.50"));
  EXPECT_EQ(line("1234.5678", kUsMarks, 2), QStringLiteral("= 1,234.5678"));
  EXPECT_EQ(line("1.23456", kUsMarks, 2), QStringLiteral("= 1.23456"));  // typed digits are never cut
  EXPECT_EQ(line("12,5", kCommaMarks, 2), QStringLiteral("= 12,50"));
  EXPECT_EQ(line("12,5", kCommaMarks, std::nullopt), QStringLiteral("= 12,5"));
  EXPECT_EQ(line("-5", kUsMarks, 2, {.absolute = true}), QStringLiteral("= 5.00"));
  EXPECT_EQ(line("-5", kUsMarks, 2), QStringLiteral("= -5.00"));
  EXPECT_EQ(line("1.234", kCommaMarks, std::nullopt), std::nullopt);
  EXPECT_EQ(line("1.234", kCommaMarks, std::nullopt, {.refusesAmbiguity = false}), QStringLiteral("= 1.234"));
  EXPECT_EQ(line("1.234", kCommaMarks, 2), QStringLiteral("= 1.234,00"));
  EXPECT_EQ(line("abc", kUsMarks, 2), std::nullopt);
  EXPECT_EQ(line("  ", kUsMarks, 2), std::nullopt);
  EXPECT_EQ(line("12", std::nullopt, 2), std::nullopt);

  EXPECT_EQ(line("10+2.5", kUsMarks, 2, {.expression = true}), QStringLiteral("= 12.50"));
  EXPECT_EQ(line("1/3", kUsMarks, 2, {.expression = true}), QStringLiteral("= 0.3333333333"));
  EXPECT_EQ(line("2-5", kUsMarks, 2, {.absolute = true, .expression = true}), QStringLiteral("= 3.00"));
  EXPECT_EQ(line("10+2.5", kUsMarks, 2), std::nullopt);  // not read as a calculation
  EXPECT_EQ(line("1.234*2", kCommaMarks, std::nullopt, {.expression = true}), std::nullopt);
  EXPECT_EQ(line("1.234*2", kCommaMarks, std::nullopt, {.expression = true, .refusesAmbiguity = false}),
            QStringLiteral("= 2.468"));
  EXPECT_EQ(line("1/0", kUsMarks, 2, {.expression = true}), std::nullopt);
}

TEST(ExpressionResultText, ReplacesCalculationsAndTypedNegatives) {
  const auto result = [](const char* text, const NumberMarks& marks, const ExpressionResultOptions& options = {}) {
    return expressionResultText(QString::fromUtf8(text), marks, options);
  };
  EXPECT_EQ(result("-12", kUsMarks, {.absolute = true}), QStringLiteral("12"));
  EXPECT_EQ(result("\u221212.5", kUsMarks, {.absolute = true}), QStringLiteral("12.5"));
  EXPECT_EQ(result("-12", kUsMarks), std::nullopt);
  EXPECT_EQ(result("12", kUsMarks, {.absolute = true}), std::nullopt);
  EXPECT_EQ(result("3*4", kUsMarks), QStringLiteral("12"));
  EXPECT_EQ(result("3*4", kUsMarks, {.decimalPlaces = 2}), QStringLiteral("12.00"));
  EXPECT_EQ(result("2-5", kUsMarks, {.absolute = true, .decimalPlaces = 2}), QStringLiteral("3.00"));
  EXPECT_EQ(result("10+2,5", kCommaMarks, {.decimalPlaces = 2}), QStringLiteral("12,50"));
  EXPECT_EQ(result("100/3", kCommaMarks, {.decimalPlaces = 2}), QStringLiteral("33,33"));
  EXPECT_EQ(result("1.234*2", kCommaMarks), std::nullopt);  // ambiguity is refused
  EXPECT_EQ(result("1/0", kUsMarks), std::nullopt);
  EXPECT_EQ(result("-abc", kUsMarks, {.absolute = true}), std::nullopt);
  EXPECT_EQ(result("", kUsMarks, {.absolute = true}), std::nullopt);
}

TEST(ParseAmountQuery, DropsCurrencyMarksAndGroupSpaces) {
  EXPECT_EQ(parseAmountQuery(QStringLiteral("$1,234.50"), kUsMarks), dec("1234.5"));
  EXPECT_EQ(parseAmountQuery(QStringLiteral("USD 12.50"), kUsMarks), dec("12.5"));
  EXPECT_EQ(parseAmountQuery(QStringLiteral(" 12 "), kUsMarks), dec("12"));
  EXPECT_EQ(parseAmountQuery(QStringLiteral("1 234.50"), kUsMarks), std::nullopt);
  EXPECT_EQ(parseAmountQuery(QStringLiteral("abc"), kUsMarks), std::nullopt);
  for (const char16_t space : {u' ', u'\u00A0', u'\u2009', u'\u202F'}) {
    SCOPED_TRACE(static_cast<int>(space));
    const QString s(QChar{space});
    EXPECT_EQ(parseAmountQuery(QStringLiteral("1") + s + QStringLiteral("234,50 EUR"), kCommaMarks), dec("1234.5"));
    EXPECT_EQ(
        parseAmountQuery(QStringLiteral("1") + s + QStringLiteral("234") + s + QStringLiteral("567"), kCommaMarks),
        dec("1234567"));
  }
  EXPECT_EQ(parseAmountQuery(QStringLiteral("\u20AC12,5"), kCommaMarks), dec("12.5"));
  EXPECT_EQ(parseAmountQuery(QStringLiteral("1.234,5 EUR"), kCommaMarks), dec("1234.5"));
  EXPECT_EQ(parseAmountQuery(QStringLiteral("1 23"), kCommaMarks), std::nullopt);
  EXPECT_EQ(parseAmountQuery(QStringLiteral("01 234"), kCommaMarks), std::nullopt);
}

}  // namespace
}  // namespace pv
