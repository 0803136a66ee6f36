#include "core/canonical_formula.h"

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

CanonicalFormula textOutcome(const char* text) { return {std::nullopt, QString::fromUtf8(text), std::nullopt}; }

CanonicalFormula faultOutcome(AmountExpressionFault fault, std::optional<QString> text = std::nullopt) {
  return {fault, std::nullopt, std::move(text)};
}

TEST(CanonicalAmountFormula, StoresTypedFormulasWithoutLocale) {
  const CanonicalFormula stored = canonicalAmountFormula(
      QStringLiteral(" Balance( \"Card\" ; \"2024-03-01\" ) * 1,5 "), isoDayOrNull, kCommaMarks, 2);
  EXPECT_EQ(stored, textOutcome("Balance(\"Card\",\"2024-03-01\")*1.5"));
  EXPECT_EQ(formulaTextForField(*stored.text, kCommaMarks), QStringLiteral("Balance(\"Card\";\"2024-03-01\")*1,5"));
  EXPECT_EQ(formulaTextForField(*stored.text, kUsMarks), QStringLiteral("Balance(\"Card\",\"2024-03-01\")*1.5"));

  EXPECT_EQ(canonicalAmountFormula(QStringLiteral("Interest(\"A\") * 1,234.50 - 2"), isoDayOrNull, kUsMarks),
            textOutcome("Interest(\"A\")*1234.5-2"));
  EXPECT_EQ(canonicalAmountFormula(QStringLiteral("Balance(\"A\", 10 + 5)"), isoDayOrNull, kUsMarks),
            textOutcome("Balance(\"A\",10+5)"));
}

TEST(CanonicalAmountFormula, KeepsOnlyFormulasWithCalls) {
  EXPECT_TRUE(canonicalAmountFormula(QStringLiteral("100/3"), isoDayOrNull, kUsMarks).isEmpty());
  EXPECT_TRUE(canonicalAmountFormula(QStringLiteral("  "), isoDayOrNull, kUsMarks).isEmpty());
  EXPECT_TRUE(canonicalAmountFormula(QString(), isoDayOrNull, kUsMarks).isEmpty());
}

TEST(CanonicalAmountFormula, ReportsFaults) {
  struct Case {
    const char* text;
    NumberMarks marks;
    std::optional<int> places;
    CanonicalFormula outcome;
  };
  const Case cases[] = {
      {"Interest(\"A\") + 1.234", kCommaMarks, std::nullopt, faultOutcome(AmountExpressionFault::ambiguous)},
      {"Interest(\"A\") + 1.234", kCommaMarks, 3, faultOutcome(AmountExpressionFault::ambiguous)},
      {"Interest(\"A\") + 1.234", kCommaMarks, 2, textOutcome("Interest(\"A\")+1234")},
      {"Balance(\"A\"; \"2024-02-30\")", kCommaMarks, 2,
       faultOutcome(AmountExpressionFault::badDate, QStringLiteral("2024-02-30"))},
      {"Balance(\"A\", 15)", kCommaMarks, 2, faultOutcome(AmountExpressionFault::notCalculable)},
      {"Balance(\"A\"", kUsMarks, 2, faultOutcome(AmountExpressionFault::notCalculable)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(canonicalAmountFormula(QString::fromUtf8(c.text), isoDayOrNull, c.marks, c.places), c.outcome);
  }
}

TEST(CanonicalAmountFormula, RefusesAPrintedTextOverTheLimit) {
  // ".5" prints as "0.5", so a typed formula of 256 characters can print longer.
  QString typed = QStringLiteral("Interest(\"A\")");
  while (typed.size() + 3 <= kMaxAmountFormulaLength) typed += QStringLiteral("+.5");
  ASSERT_LE(typed.size(), kMaxAmountFormulaLength);
  EXPECT_EQ(canonicalAmountFormula(typed, isoDayOrNull, kUsMarks), faultOutcome(AmountExpressionFault::notCalculable));
  typed.truncate(typed.size() - 3 * 60);
  EXPECT_TRUE(canonicalAmountFormula(typed, isoDayOrNull, kUsMarks).text);
}

TEST(EvaluateCanonicalFormula, ReadsOnlyTheCanonicalForm) {
  InMemoryFunctions functions({MemoryAccount{QStringLiteral("A"), dec("10"), {}, {{1, dec("3")}}, dec("0.5")}});
  EXPECT_EQ(evaluateCanonicalFormula(QStringLiteral("Balance(\"A\",1)*1.5"), 2, &functions),
            AmountExpressionResult(dec("4.5")));
  EXPECT_EQ(evaluateCanonicalFormula(QStringLiteral("Interest(\"A\")/3"), 2, &functions),
            AmountExpressionResult(dec("0.17")));
  EXPECT_EQ(evaluateCanonicalFormula(QStringLiteral("Balance(\"A\",1,5)"), 2, &functions),
            AmountExpressionResult(AmountFormulaFault{}));
  EXPECT_EQ(evaluateCanonicalFormula(QStringLiteral("Balance(\"A\";1)"), 2, &functions),
            AmountExpressionResult(dec("3")));
  EXPECT_EQ(evaluateCanonicalFormula(QString(), 2, &functions), AmountExpressionResult(AmountFormulaFault{}));
  EXPECT_EQ(formulaTextForField(QStringLiteral("Balance(\"A\",1,5)"), kUsMarks), std::nullopt);
}

TEST(CanonicalFormulaOfBrackelText, TellsTheNumberFormatFromTheText) {
  const std::pair<const char*, const char*> cases[] = {
      {"Balance(\"A\")*1,5", nullptr},
      {"Balance(\"A\";\"2024-03-01\")*1,5", "Balance(\"A\",\"2024-03-01\")*1.5"},
      {"Balance(\"A\";\"2023-02-29\")*1,5", nullptr},  // no such day
      {"Interest(\"A\")+1.250", nullptr},
      {"Interest(\"A\")+1.25", "Interest(\"A\")+1.25"},
      {"Interest(\"A\")+1.2500", "Interest(\"A\")+1.25"},
      {"Interest(\"1,5 and 1.250\")*2", "Interest(\"1,5 and 1.250\")*2"},  // quoted parts do not count
      {"Balance(\"A\";15)+1.234", nullptr},                              // ambiguous with "," as decimal mark
      {"1+2", nullptr},
      {"", nullptr},
      {"Interest(\"A\"", nullptr},
  };
  for (const auto& [legacy, canonical] : cases) {
    SCOPED_TRACE(legacy);
    const std::optional<QString> text = canonicalFormulaOfBrackelText(QString::fromUtf8(legacy));
    if (canonical == nullptr) {
      EXPECT_EQ(text, std::nullopt);
    } else {
      EXPECT_EQ(text, QString::fromUtf8(canonical));
    }
  }
}

TEST(RenameAccountInFormula, RenamesEveryCallOfTheAccount) {
  const QString formula =
      QStringLiteral("Balance(\"Card\",15)+Interest(\"CARD\")*Balance(\"Other\",Interest(\"card\"))-"
                     "Balance(\"Card\",\"2024-03-01\")");
  EXPECT_EQ(renameAccountInFormula(formula, QStringLiteral("card"), QStringLiteral("Visa")),
            QStringLiteral("Balance(\"Visa\",15)+Interest(\"Visa\")*Balance(\"Other\",Interest(\"Visa\"))-"
                           "Balance(\"Visa\",\"2024-03-01\")"));
  EXPECT_EQ(renameAccountInFormula(QStringLiteral("Balance(\"Card\",10+5)"), QStringLiteral("Card"),
                                   QStringLiteral("a;b")),
            QStringLiteral("Balance(\"a;b\",10+5)"));
  EXPECT_EQ(renameAccountInFormula(formula, QStringLiteral("card"), QStringLiteral("Vi\"sa")), std::nullopt);
  EXPECT_EQ(renameAccountInFormula(formula, QStringLiteral("Savings"), QStringLiteral("Visa")), std::nullopt);
  EXPECT_EQ(renameAccountInFormula(QStringLiteral("Balance(\"Card\""), QStringLiteral("Card"), QStringLiteral("V")),
            std::nullopt);
  EXPECT_EQ(renameAccountInFormula(QStringLiteral("1+2"), QStringLiteral("Card"), QStringLiteral("V")), std::nullopt);
}

TEST(IsoDayOrNull, AcceptsRealCalendarDays) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-02-29", "2024-02-29"}, {" 2024-03-01 ", "2024-03-01"}, {"2000-02-29", "2000-02-29"},
      {"0000-02-29", "0000-02-29"}, {"2023-02-29", nullptr},        {"1900-02-29", nullptr},
      {"2024-04-31", nullptr},      {"2024-13-01", nullptr},        {"2024-00-10", nullptr},
      {"2024-01-00", nullptr},      {"2024-3-01", nullptr},         {"2024/03/01", nullptr},
      {"2024-03-01x", nullptr},     {"", nullptr},
  };
  for (const auto& [text, kept] : cases) {
    SCOPED_TRACE(text);
    const std::optional<QString> day = isoDayOrNull(QString::fromUtf8(text));
    if (kept == nullptr) {
      EXPECT_EQ(day, std::nullopt);
    } else {
      EXPECT_EQ(day, QString::fromUtf8(kept));
    }
  }
}

}  // namespace
}  // namespace pv
