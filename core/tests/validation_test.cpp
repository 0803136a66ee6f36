#include "core/validation.h"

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

// The codes and messages of a result, in order.
std::vector<std::pair<QString, QString>> errorsOf(const ValidationResult& result) {
  std::vector<std::pair<QString, QString>> out;
  for (const ValidationError& e : result.errors()) out.emplace_back(e.code(), e.message());
  return out;
}

std::vector<std::pair<QString, QString>> one(const char* code, const char* message) {
  return {{QString::fromUtf8(code), QString::fromUtf8(message)}};
}

TEST(ValidationResult, CombinesAndFindsErrors) {
  const ValidationResult valid;
  EXPECT_TRUE(valid.isValid());
  EXPECT_EQ(valid.first(), std::nullopt);

  const ValidationResult a = ValidationResult::error(
      QStringLiteral("amount.zero"), QStringLiteral("Amount must not be zero."), QStringLiteral("amount"));
  const ValidationResult b =
      ValidationResult::error(QStringLiteral("splits.sumMismatch"), QStringLiteral("Split lines …"), std::nullopt);
  const ValidationResult both = a.merge(b);
  ASSERT_EQ(both.errors().size(), 2U);
  EXPECT_EQ(both.errors()[0], a.errors()[0]);
  EXPECT_EQ(both.errors()[1], b.errors()[0]);
  EXPECT_EQ(a.merge(valid).errors(), a.errors());
  EXPECT_EQ(valid.merge(b).errors(), b.errors());
  EXPECT_EQ(*both.first(), a.errors()[0]);

  EXPECT_EQ(both.messageFor(QStringLiteral("amount")), QStringLiteral("Amount must not be zero."));
  EXPECT_EQ(both.messageFor(std::nullopt), QStringLiteral("Split lines …"));
  EXPECT_EQ(both.messageFor(QStringLiteral("dest")), std::nullopt);

  EXPECT_EQ(a.errors()[0].toString(), QStringLiteral("amount \u2014 amount.zero: Amount must not be zero."));
  EXPECT_EQ(b.errors()[0].toString(), QStringLiteral("splits.sumMismatch: Split lines …"));

  // Arguments do not take part in equality.
  const ValidationError plain(QStringLiteral("c"), QStringLiteral("m"), QStringLiteral("f"));
  const ValidationError withArgs(QStringLiteral("c"), QStringLiteral("m"), QStringLiteral("f"),
                                 {{QStringLiteral("k"), QStringLiteral("v")}});
  EXPECT_EQ(plain, withArgs);
  EXPECT_FALSE(plain == ValidationError(QStringLiteral("c"), QStringLiteral("m"), std::nullopt));
}

TEST(ValidateAmount, ChecksTypedAmounts) {
  struct Case {
    const char* text;
    NumberMarks marks;
    AmountRule rule;
    std::vector<std::pair<QString, QString>> errors;
  };
  const std::vector<Case> cases = {
      {"", kUsMarks, {}, one("amount.required", "Amount is required.")},
      {"   ", kUsMarks, {.label = QStringLiteral("Split amount")}, one("amount.required", "Split amount is required.")},
      {"", kUsMarks, {.required = false}, {}},
      {"12.345",
       kUsMarks,
       {.maxDecimalPlaces = 2},
       one("amount.tooManyDecimals", "Amount allows at most 2 decimal places.")},
      {"12.345",
       kUsMarks,
       {.maxDecimalPlaces = 1},
       one("amount.tooManyDecimals", "Amount allows at most 1 decimal place.")},
      {"12.345",
       kUsMarks,
       {.maxDecimalPlaces = 0},
       one("amount.tooManyDecimals", "Amount takes whole numbers only, with no decimals.")},
      {"12.50",
       kUsMarks,
       {.maxDecimalPlaces = 1},
       one("amount.tooManyDecimals", "Amount allows at most 1 decimal place.")},
      {"12,5", kCommaMarks, {.maxDecimalPlaces = 1}, {}},
      {"12.", kUsMarks, {.maxDecimalPlaces = 0}, {}},
      {"0", kUsMarks, {.allowNegative = false, .allowZero = false}, one("amount.zero", "Amount must not be zero.")},
      {"-0.00", kUsMarks, {.allowNegative = false, .allowZero = false}, one("amount.zero", "Amount must not be zero.")},
      {"-3", kUsMarks, {.allowNegative = false}, one("amount.negative", "Amount must not be negative.")},
      {"-3.456",
       kUsMarks,
       {.allowNegative = false, .maxDecimalPlaces = 2},
       {{QStringLiteral("amount.negative"), QStringLiteral("Amount must not be negative.")},
        {QStringLiteral("amount.tooManyDecimals"), QStringLiteral("Amount allows at most 2 decimal places.")}}},
      {"-3", kUsMarks, {}, {}},
      {"abc", kUsMarks, {}, one("amount.notNumber", "Amount must be a valid number.")},
      {"10/4", kUsMarks, {}, one("amount.notNumber", "Amount must be a valid number.")},  // expressions are off
      {"1.234",
       kCommaMarks,
       {.maxDecimalPlaces = 3},
       one("amount.ambiguous", "1.234 can be read two ways. Type 1,234 or 1234.")},
      {"1.234", kCommaMarks, {.maxDecimalPlaces = 2}, {}},
      {"1.234", kCommaMarks, {.ambiguityDecimalPlaces = 2, .maxDecimalPlaces = 3}, {}},
      {"10/4", kUsMarks, {.expression = true, .maxDecimalPlaces = 2}, {}},
      {"10/0", kUsMarks, {.expression = true}, one("amount.notNumber", "Amount must be a valid number.")},
      {"2-5",
       kUsMarks,
       {.allowNegative = false, .expression = true},
       one("amount.negative", "Amount must not be negative.")},
      {"1.234*2",
       kCommaMarks,
       {.expression = true},
       one("amount.ambiguous", "1.234 can be read two ways. Type 1,234 or 1234.")},
      {"1.234*2", kCommaMarks, {.expression = true, .maxDecimalPlaces = 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(errorsOf(Validate::amount(QString::fromUtf8(c.text), c.marks, c.rule)), c.errors);
  }
}

TEST(ValidateAmount, CountsPlacesAfterTheExponent) {
  // 1e-3 passed a 2-place field: the places check counted the characters after the point.
  const std::pair<const char*, bool> cases[] = {{"1e-3", false}, {"1.5e3", true}, {"1.50e-1", false},
                                                {"125e-2", true}, {"1.2E+1", true}};
  for (const auto& [text, valid] : cases) {
    SCOPED_TRACE(text);
    const ValidationResult r = Validate::amount(QString::fromLatin1(text), kUsMarks, {.maxDecimalPlaces = 2});
    EXPECT_EQ(r.isValid(), valid);
    if (!valid) {
      EXPECT_EQ(r.first()->code(), QStringLiteral("amount.tooManyDecimals"));
    }
  }
}

TEST(ValidateAmount, CarriesFieldAndArguments) {
  const ValidationResult ambiguous =
      Validate::amount(QStringLiteral("1.234"), kCommaMarks, {.field = QStringLiteral("amount")});
  ASSERT_FALSE(ambiguous.isValid());
  const ValidationError e = *ambiguous.first();
  EXPECT_EQ(e.field(), QStringLiteral("amount"));
  const QMap<QString, QString> ambiguityArgs{{QStringLiteral("typed"), QStringLiteral("1.234")},
                                             {QStringLiteral("decimalReading"), QStringLiteral("1,234")},
                                             {QStringLiteral("wholeReading"), QStringLiteral("1234")}};
  EXPECT_EQ(e.args(), ambiguityArgs);
  EXPECT_EQ(Validate::amount(QStringLiteral("2 * 1.234"), kCommaMarks, {.expression = true}).first()->args(),
            ambiguityArgs);

  InMemoryFunctions functions({MemoryAccount{QStringLiteral("Card"), dec("-250.40"), {}, {}, std::nullopt}});
  const ValidationResult unknown =
      Validate::amount(QStringLiteral("Balance(\"Nobody\") * 2"), kUsMarks,
                       {.expression = true, .field = QStringLiteral("amount"), .functions = &functions});
  ASSERT_EQ(unknown.errors().size(), 1U);
  EXPECT_EQ(unknown.first()->code(), QStringLiteral("amount.notNumber"));
  EXPECT_EQ(unknown.first()->field(), QStringLiteral("amount"));
  const QMap<QString, QString> unknownArgs{{QStringLiteral("fault"), QStringLiteral("unknownAccount")},
                                           {QStringLiteral("text"), QStringLiteral("Nobody")}};
  EXPECT_EQ(unknown.first()->args(), unknownArgs);

  EXPECT_TRUE(Validate::amount(QStringLiteral("10/0"), kUsMarks, {.expression = true}).first()->args().isEmpty());
  EXPECT_TRUE(Validate::amount(QStringLiteral("abc"), kUsMarks).first()->args().isEmpty());
  EXPECT_TRUE(Validate::amount(QStringLiteral("-Balance(\"Card\")"), kUsMarks,
                               {.allowNegative = false, .expression = true, .functions = &functions})
                  .isValid());
  EXPECT_EQ(Validate::amount(QStringLiteral("Balance(\"Card\")"), kUsMarks,
                             {.allowNegative = false, .expression = true, .functions = &functions})
                .first()
                ->code(),
            QStringLiteral("amount.negative"));
}

TEST(ValidateDecimal, ReportsZeroBeforeNegative) {
  EXPECT_TRUE(Validate::decimal(Decimal()).isValid());
  EXPECT_EQ(errorsOf(Validate::decimal(Decimal(), {.allowNegative = false, .allowZero = false})),
            one("amount.zero", "Amount must not be zero."));
  EXPECT_EQ(errorsOf(Validate::decimal(dec("-0.01"), {.allowNegative = false, .label = QStringLiteral("Price")})),
            one("amount.negative", "Price must not be negative."));
}

TEST(ValidateText, ChecksTrimmedLength) {
  const QString field = QStringLiteral("payee");
  const QString label = QStringLiteral("Payee");
  EXPECT_EQ(errorsOf(Validate::text(QStringLiteral("  "), field, label)), one("text.required", "Payee is required."));
  EXPECT_TRUE(Validate::text(QStringLiteral("  "), field, label, {.required = false}).isValid());
  EXPECT_TRUE(Validate::text(QStringLiteral(" ") + QString(200, u'x') + u' ', field, label).isValid());
  EXPECT_EQ(errorsOf(Validate::text(QString(201, u'x'), field, label)),
            one("text.tooLong", "Payee must be at most 200 characters."));
  // Lengths are UTF-16 code units: each astral character counts twice.
  QString astral;
  for (int i = 0; i < 21; ++i) astral += QStringLiteral("\U0001F600");
  EXPECT_EQ(errorsOf(Validate::text(astral, field, QStringLiteral("Number"), {.max = 40})),
            one("text.tooLong", "Number must be at most 40 characters."));
  EXPECT_EQ(Validate::text(QString(), field, label).first()->field(), field);
}

TEST(ValidateTransfer, NeedsAnotherAccount) {
  EXPECT_EQ(errorsOf(Validate::transfer(std::nullopt, 3)),
            one("transfer.noDestination", "Choose an account to transfer to."));
  EXPECT_EQ(errorsOf(Validate::transfer(3, 3)),
            one("transfer.selfTransfer", "A transfer must go to a different account."));
  EXPECT_EQ(Validate::transfer(3, 3).first()->field(), QStringLiteral("dest"));
  EXPECT_TRUE(Validate::transfer(4, 3).isValid());
}

TEST(ValidateSplits, MustAddUpExactly) {
  const std::vector<Decimal> tenAndFive{dec("10.00"), dec("5.00")};
  EXPECT_TRUE(Validate::splitsSumToParent(dec("-15"), tenAndFive).isValid());
  EXPECT_TRUE(Validate::splitsSumToParent(dec("15"), tenAndFive).isValid());
  const ValidationResult off = Validate::splitsSumToParent(dec("15.01"), tenAndFive);
  EXPECT_EQ(errorsOf(off),
            one("splits.sumMismatch", "Split lines must add up to the transaction amount (15.01), but total 15."));
  EXPECT_EQ(off.first()->field(), std::nullopt);
  const std::vector<Decimal> parts{dec("10.50"), dec("2")};
  EXPECT_EQ(errorsOf(Validate::splitsSumToParent(dec("-12.4"), parts)),
            one("splits.sumMismatch", "Split lines must add up to the transaction amount (12.4), but total 12.5."));
  // No rounding: a thousandth is a mismatch.
  const std::vector<Decimal> thirds{dec("0.333"), dec("0.333"), dec("0.333")};
  EXPECT_FALSE(Validate::splitsSumToParent(dec("1"), thirds).isValid());
  EXPECT_FALSE(Validate::splitsSumToParent(dec("1"), {}).isValid());
}

}  // namespace
}  // namespace pv
