#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "core/amount_parsing.h"
#include "core/money.h"
#include "core/validation.h"
#include "screenshots.h"
#include "ui/foundation/inputs/amount_messages.h"
#include "ui/foundation/inputs/evaluate_on_leave.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/foundation/inputs/understood_line.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"

namespace pv {
namespace {

enum Flags { plain = 0, negative = 1, arithmetic = 2, formulas = 4 };

MoneyInputFormatter formatterWith(int flags) {
  MoneyInputFormatter f;
  f.allowNegative = (flags & negative) != 0;
  f.allowArithmetic = (flags & arithmetic) != 0;
  f.allowFormulas = (flags & formulas) != 0;
  return f;
}

TextEditingValue at(const QString& text, int cursor) { return {text, cursor, cursor}; }

// One edit: the value before, the value the field would take, and what the
// filter keeps (text and cursor).
struct EditCase {
  const char* name;
  int flags;
  const char16_t* before;
  int beforeCursor;
  const char16_t* after;
  int afterCursor;
  const char16_t* kept;
  int keptCursor;
};

const EditCase kEdits[] = {
    {"paste with symbol, spaces and code", plain, u"", 0, u"$1 234.56 USD", 13, u"1234.56", 7},
    {"parentheses are not a sign", negative, u"", 0, u"(12.50)", 7, u"12.50", 5},
    {"minus sign U+2212 written as hyphen", negative, u"", 0, u"\u221245", 3, u"-45", 3},
    {"minus only first without arithmetic", negative, u"4", 1, u"4-", 2, u"4", 1},
    {"minus refused in a plain field", plain, u"", 0, u"-5", 2, u"5", 1},
    {"a letter changes nothing, cursor stays", plain, u"12", 1, u"1a2", 2, u"12", 1},
    {"a rejected paste keeps a selection", plain, u"123", 1, u"1xy23", 3, u"123", 1},
    {"leading plus dropped", arithmetic, u"", 0, u"+", 1, u"", 0},
    {"plus after a digit kept", arithmetic, u"10", 2, u"10+", 3, u"10+", 3},
    {"minus kept anywhere", arithmetic, u"10", 2, u"10-\u22125", 5, u"10--5", 5},
    {"operators and groups kept", arithmetic, u"", 0, u"(2+3)*4/2", 9, u"(2+3)*4/2", 9},
    {"structure is not judged", plain, u"", 0, u"1.2.3", 5, u"1.2.3", 5},
    {"both marks whatever the marks", plain, u"", 0, u"1,234.5", 7, u"1,234.5", 7},
    {"quoted names keep spaces", arithmetic | formulas, u"", 0, u"Balance(\"My Card $\") + 1", 25,
     u"Balance(\"My Card $\")+1", 22},
    {"spaces outside quotes dropped, letters kept", arithmetic | formulas, u"", 0, u"Interest (\"A\")", 14,
     u"Interest(\"A\")", 13},
    {"control characters dropped inside quotes", formulas, u"", 0, u"\"a\tb\"", 5, u"\"ab\"", 4},
    {"letters dropped without formulas", arithmetic, u"", 0, u"Balance(1)", 10, u"(1)", 3},
    {"cursor after the same kept characters", plain, u"1234", 2, u"12 $34", 4, u"1234", 2},
};

TEST(MoneyInputFormatter, KeepsOnlyAmountCharactersAndTheCursorAfterThem) {
  for (const EditCase& c : kEdits) {
    SCOPED_TRACE(c.name);
    const MoneyInputFormatter f = formatterWith(c.flags);
    const TextEditingValue kept = f.formatEditUpdate(at(QString::fromUtf16(c.before), c.beforeCursor),
                                                     at(QString::fromUtf16(c.after), c.afterCursor));
    EXPECT_EQ(kept.text, QString::fromUtf16(c.kept));
    EXPECT_EQ(kept.selectionBase, c.keptCursor);
    EXPECT_EQ(kept.selectionExtent, c.keptCursor);
  }
}

TEST(MoneyInputFormatter, ASelectionKeepsItsDirectionAndAnInvalidOneStaysInvalid) {
  const MoneyInputFormatter f;
  const TextEditingValue backwards = f.formatEditUpdate({}, {QStringLiteral("1 2 3"), 5, 1});
  EXPECT_EQ(backwards, (TextEditingValue{QStringLiteral("123"), 3, 1}));
  const TextEditingValue none = f.formatEditUpdate({}, {QStringLiteral("1 2"), -1, -1});
  EXPECT_EQ(none, (TextEditingValue{QStringLiteral("12"), -1, -1}));
}

TEST(MoneyInputFormatter, FiltersTypingAndPastingInALineEdit) {
  QLineEdit field;
  formatterWith(negative).attachTo(field);
  field.show();
  field.setFocus();
  QTest::keyClicks(&field, QStringLiteral("12"));
  QTest::keyClick(&field, Qt::Key_Left);
  QTest::keyClicks(&field, QStringLiteral("x"));
  EXPECT_EQ(field.text(), QStringLiteral("12"));
  EXPECT_EQ(field.cursorPosition(), 1) << "a refused letter does not move the cursor";
  QTest::keyClicks(&field, QStringLiteral("5"));
  EXPECT_EQ(field.text(), QStringLiteral("152"));
  EXPECT_EQ(field.cursorPosition(), 2);

  field.clear();
  QApplication::clipboard()->setText(QStringLiteral("\u2212$1 234.56 USD"));
  field.paste();
  EXPECT_EQ(field.text(), QStringLiteral("-1234.56"));
  EXPECT_EQ(field.cursorPosition(), 8);
}

// The number marks of the container, fixed for a test.
std::vector<Override> marks(const char* decimal, const char* group) {
  NumberMarks fixed{QString::fromLatin1(decimal), QString::fromLatin1(group)};
  return {Override::of(numberMarksProvider,
                       ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                     [fixed](Ref&) { return fixed; }))};
}

TEST(UnderstoodAmountLine, EchoesTheAmountInTheMarksAndNothingForWhatCannotBeRead) {
  struct Case {
    const char* text;
    const char* decimal;
    const char* group;
    std::optional<int> digits;
    bool expression;
    bool absolute;
    const char16_t* echo;
  };
  const Case cases[] = {
      {"1234.5", ".", ",", 2, false, false, u"= 1,234.50"},
      {"1234.5678", ".", ",", 2, false, false, u"= 1,234.5678"},
      {"10+2.5", ".", ",", 2, true, false, u"= 12.50"},
      {"10+2.5", ".", ",", 2, false, false, u""},
      {"-12.5", ".", ",", 2, false, true, u"= 12.50"},
      {"1.234", ",", ".", std::nullopt, false, false, u""},
      {"1.234", ",", ".", 2, false, false, u"= 1.234,00"},
      {"1.234", ".", ",", std::nullopt, false, false, u"= 1.234"},
      {"  ", ".", ",", 2, false, false, u""},
      {"12abc", ".", ",", 2, false, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StateContainer state(marks(c.decimal, c.group));
    QLineEdit field;
    UnderstoodAmountLine line(field, state,
                              {.digits = c.digits, .expression = c.expression, .absolute = c.absolute});
    field.setText(QString::fromLatin1(c.text));
    EXPECT_EQ(line.echo(), QString::fromUtf16(c.echo));
    EXPECT_EQ(line.height(), 20) << "keeps its height when empty";
  }
}

TEST(UnderstoodLine, FollowsTheTextAndCutsALongEchoWithAnEllipsis) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* field = new QLineEdit(&form);
  auto* line = new UnderstoodLine(*field, [](const QString& t) -> std::optional<QString> {
    if (t.isEmpty()) return std::nullopt;
    return QStringLiteral("= ") + t;
  });
  layout->addWidget(field);
  layout->addWidget(line);
  form.resize(120, 60);
  form.show();
  field->setText(QStringLiteral("a very long amount that cannot fit the line"));
  EXPECT_EQ(line->accessibleName(), QStringLiteral("= a very long amount that cannot fit the line"));
  EXPECT_TRUE(line->text().endsWith(QChar(0x2026)));
  testsupport::saveScreenshot(form, QStringLiteral("understood_line"));
  field->clear();
  EXPECT_TRUE(line->text().isEmpty());
}

TEST(AmountValidationMessages, WordTheTwoReadingsAndPassOtherErrorsThrough) {
  const auto l10n = l10nOf(nullptr);
  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  const ValidationResult ambiguous = Validate::amount(QStringLiteral("1.234"), comma,
                                                      {.field = QStringLiteral("amount"), .maxDecimalPlaces = 3});
  EXPECT_EQ(AmountValidationMessages::messageWith(ambiguous, *l10n),
            QStringLiteral("1.234 can be read two ways. Type 1,234 or 1234."));

  const ValidationResult mixed({ValidationError(QStringLiteral("amount.notNumber"), QStringLiteral("Not a number."),
                                                QStringLiteral("fee")),
                                ValidationError(QStringLiteral("amount.ambiguous"), QStringLiteral("raw"),
                                                QStringLiteral("amount"), {{QStringLiteral("typed"), QStringLiteral("x")}})});
  EXPECT_EQ(AmountValidationMessages::messageIn(mixed, nullptr), QStringLiteral("Not a number."));
  EXPECT_EQ(AmountValidationMessages::messageIn(mixed, nullptr, QStringLiteral("amount")),
            QStringLiteral("x can be read two ways. Type  or .")) << "absent arguments count as empty";
  EXPECT_EQ(AmountValidationMessages::messageIn(mixed, nullptr, QStringLiteral("other")), std::nullopt);
  EXPECT_EQ(AmountValidationMessages::messageWith(ValidationResult(), *l10n), std::nullopt);
}

TEST(AmbiguityMessage, OnlyWhereAForeignMarkCanBeTypedAndThePlacesAllowIt) {
  struct Case {
    const char* text;
    NumberMarks marks;
    bool expression;
    std::optional<int> places;
    std::optional<QString> message;
  };
  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  const NumberMarks point{QStringLiteral("."), QStringLiteral(",")};
  const NumberMarks swiss{QStringLiteral("."), QStringLiteral("'")};
  const Case cases[] = {
      {"1.234", comma, false, std::nullopt, QStringLiteral("1.234 can be read two ways. Type 1,234 or 1234.")},
      {"1.234", comma, false, 2, std::nullopt},
      {"1,234", point, false, std::nullopt, std::nullopt},
      {"1.234", point, false, std::nullopt, std::nullopt},
      {"1,234", swiss, false, 3, QStringLiteral("1,234 can be read two ways. Type 1.234 or 1234.")},
      {"-1.234", comma, false, std::nullopt, QStringLiteral("-1.234 can be read two ways. Type -1,234 or -1234.")},
      {"01.234", comma, false, std::nullopt, std::nullopt},
      {"1.2345", comma, false, std::nullopt, std::nullopt},
      {"2+1.234", comma, true, 3, QStringLiteral("1.234 can be read two ways. Type 1,234 or 1234.")},
      {"2+1,5", comma, true, 3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ambiguityMessage(nullptr, QString::fromLatin1(c.text), c.marks, c.expression, c.places), c.message);
  }
}

TEST(EvaluateOnLeave, ReplacesACalculationByItsResultWhenFocusLeaves) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* amount = new QLineEdit(&form);
  auto* other = new QLineEdit(&form);
  layout->addWidget(amount);
  layout->addWidget(other);
  const NumberMarks marks;
  new EvaluateOnLeave(*amount, [marks](const QString& text) {
    return expressionResultText(text, marks, {.decimalPlaces = 2});
  });
  form.show();
  QApplication::setActiveWindow(&form);

  const struct {
    const char* typed;
    const char* left;
  } cases[] = {{"3*4", "12.00"}, {"10+2.5", "12.50"}, {"12", "12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    amount->setFocus();
    amount->setText(QString::fromLatin1(c.typed));
    amount->setCursorPosition(0);
    other->setFocus();
    EXPECT_EQ(amount->text(), QString::fromLatin1(c.left));
    if (amount->text() != QString::fromLatin1(c.typed)) {
      EXPECT_EQ(amount->cursorPosition(), amount->text().size());
    }
  }
  amount->setFocus();
  EXPECT_EQ(amount->text(), QStringLiteral("12")) << "gaining focus does nothing";
}

}  // namespace
}  // namespace pv
