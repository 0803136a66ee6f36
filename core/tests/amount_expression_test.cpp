#include "core/amount_expression.h"

#include <gtest/gtest.h>

#include <random>

#include "core/canonical_formula.h"
#include "core/internal/amount_reading.h"
#include "core/tests/in_memory_functions.h"
#include "core/tests/test_values.h"

namespace pv {
namespace {

using testing::InMemoryFunctions;
using testing::MemoryAccount;

using testing::dec;

const CanonicalAmountReader kPointReader;

AmountFormulaParse parseFormula(const QString& text, bool comma = true, const AmountDateCheck& check = {}) {
  return parseAmountFormula(text, kPointReader, comma, true, check);
}

AmountNodePtr tree(const QString& text, bool comma = true) {
  AmountFormulaParse parsed = parseFormula(text, comma);
  if (auto* fault = std::get_if<AmountFormulaFault>(&parsed)) {
    ADD_FAILURE() << "no tree for " << text.toStdString() << ": "
                  << amountExpressionFaultName(fault->fault).toStdString();
    return AmountNode::make(AmountNumber{Decimal()});
  }
  return std::get<AmountNodePtr>(parsed);
}

AmountExpressionResult eval(const QString& text, std::optional<int> places = std::nullopt,
                            AmountFunctionResolver* resolver = nullptr, bool comma = true) {
  return evaluateAmountExpression(text, kPointReader, comma, places, resolver, true);
}

AmountFormulaFault faultOf(const AmountExpressionResult& result) {
  if (const auto* fault = std::get_if<AmountFormulaFault>(&result)) return *fault;
  ADD_FAILURE() << "a value, not a fault: " << std::get<Decimal>(result).toStdString();
  return {};
}

InMemoryFunctions ledger() {
  MemoryAccount card{QStringLiteral("Card"), dec("-250.40"), {{QStringLiteral("2024-03-01"), dec("-100")}},
                     {{15, dec("-42.5")}}, std::nullopt};
  MemoryAccount savings{QStringLiteral("Savings; old (2020)"), dec("1000"), {}, {}, dec("3.75")};
  MemoryAccount euro{QStringLiteral("Euro"), dec("5"), {}, {}, dec("1"), QStringLiteral("EUR")};
  MemoryAccount twinA{QStringLiteral("Twin"), dec("1"), {}, {}, std::nullopt};
  MemoryAccount twinB{QStringLiteral("twin"), dec("2"), {}, {}, std::nullopt};
  return InMemoryFunctions({card, savings, euro, twinA, twinB});
}

TEST(AmountFormulaParse, RefusesMalformedText) {
  const QString cases[] = {
      QString(),
      QStringLiteral("   "),
      QString(257, u'1'),
      QStringLiteral("1+"),
      QStringLiteral("(1"),
      QStringLiteral("1)"),
      QStringLiteral("Balance"),
      QStringLiteral("Balance(Savings)"),
      QStringLiteral("balance(\"A\")"),
      QStringLiteral("Interest(\"A\"; 2)"),
      QStringLiteral("Interest(\"A\""),
      QStringLiteral("Balance(\"A)"),
      QStringLiteral("Balance(\"A\";)"),
      QStringLiteral("Total(\"A\")"),
      QStringLiteral("1\t+ 2"),  // only U+0020 separates tokens
      QStringLiteral("1 2"),
      QStringLiteral("+5"),  // no unary plus
      QStringLiteral("2Interest(\"A\")"),
      QStringLiteral("1..2"),
      QStringLiteral("1,5"),  // this reader reads no commas
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    const AmountFormulaParse parsed = parseFormula(text);
    ASSERT_TRUE(std::holds_alternative<AmountFormulaFault>(parsed));
    EXPECT_EQ(std::get<AmountFormulaFault>(parsed), AmountFormulaFault{});
  }
  // 256 characters after trimming are still read.
  EXPECT_TRUE(std::holds_alternative<AmountNodePtr>(parseFormula(QStringLiteral("  ") + QString(256, u'1') + u' ')));
}

TEST(AmountFormulaParse, LimitsNesting) {
  const auto nested = [](int pairs) { return QString(pairs, u'(') + u'7' + QString(pairs, u')'); };
  EXPECT_TRUE(std::holds_alternative<AmountNodePtr>(parseFormula(nested(31))));
  EXPECT_EQ(std::get<AmountFormulaFault>(parseFormula(nested(32))).fault, AmountExpressionFault::notCalculable);
  EXPECT_TRUE(std::holds_alternative<AmountNodePtr>(parseFormula(QString(31, u'-') + u'7')));
  EXPECT_TRUE(std::holds_alternative<AmountFormulaFault>(parseFormula(QString(32, u'-') + u'7')));
  // Deep nesting within the length limit is refused, not recursed into.
  EXPECT_TRUE(std::holds_alternative<AmountFormulaFault>(parseFormula(nested(127))));
  EXPECT_TRUE(std::holds_alternative<AmountFormulaFault>(parseFormula(QString(255, QChar(u'\u2212')) + u'7')));
}

TEST(AmountFormulaParse, KeepsTheShapeOfTheText) {
  const AmountNodePtr t = tree(QStringLiteral(" ( 1 + 2.50 ) * Interest(\"A\") "));
  const auto* product = t->as<AmountBinary>();
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->op, '*');
  ASSERT_NE(product->left->as<AmountGroup>(), nullptr);
  const auto* call = product->right->as<AmountCall>();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->name, AmountFunctionName::interest);
  EXPECT_EQ(call->account, QStringLiteral("A"));
  EXPECT_EQ(printAmountNode(*t), QStringLiteral("(1+2.5)*Interest(\"A\")"));

  // "−" (U+2212) is stored as "-", both as an operator and as a negation.
  EXPECT_EQ(*tree(QStringLiteral("5 \u2212 \u22123")), *tree(QStringLiteral("5--3")));
  EXPECT_EQ(printAmountNode(*tree(QStringLiteral("5 \u2212 \u22123"))), QStringLiteral("5--3"));

  // Names hold anything but a double quote.
  const AmountNodePtr odd = tree(QStringLiteral("Balance(\"a;b,c (d)\" ; \"2024-03-01\")"));
  const auto* oddCall = odd->as<AmountCall>();
  ASSERT_NE(oddCall, nullptr);
  EXPECT_EQ(oddCall->account, QStringLiteral("a;b,c (d)"));
  EXPECT_EQ(oddCall->date, QStringLiteral("2024-03-01"));
  EXPECT_EQ(printAmountNode(*odd, {QStringLiteral(","), QStringLiteral(";")}),
            QStringLiteral("Balance(\"a;b,c (d)\";\"2024-03-01\")"));

  const AmountNodePtr day = tree(QStringLiteral("Balance(\"Card\";  10 + 5 ) * 1.5"));
  const auto* dayProduct = day->as<AmountBinary>();
  ASSERT_NE(dayProduct, nullptr);
  const auto* dayCall = dayProduct->left->as<AmountCall>();
  ASSERT_NE(dayCall, nullptr);
  EXPECT_EQ(dayCall->dayText, QStringLiteral("10 + 5"));
  EXPECT_EQ(printAmountNode(*day), QStringLiteral("Balance(\"Card\",10+5)*1.5"));
  EXPECT_EQ(printAmountNode(*day, {QStringLiteral(","), QStringLiteral(";")}),
            QStringLiteral("Balance(\"Card\";10+5)*1,5"));
  EXPECT_TRUE(amountNodeHasCall(*day));
  EXPECT_FALSE(amountNodeHasCall(*tree(QStringLiteral("-(1+2)*3"))));
}

TEST(AmountFormulaParse, CommaSeparatesArgumentsOnlyWhenAllowed) {
  EXPECT_TRUE(std::holds_alternative<AmountNodePtr>(parseFormula(QStringLiteral("Balance(\"Card\", 15)"), true)));
  EXPECT_TRUE(std::holds_alternative<AmountFormulaFault>(parseFormula(QStringLiteral("Balance(\"Card\", 15)"), false)));
  EXPECT_TRUE(std::holds_alternative<AmountNodePtr>(parseFormula(QStringLiteral("Balance(\"Card\"; 15)"), false)));
}

TEST(AmountFormulaParse, PassesQuotedDatesThroughTheCheck) {
  const AmountDateCheck check = isoDayOrNull;
  const AmountFormulaParse kept = parseFormula(QStringLiteral("Balance(\"Card\"; \" 2024-03-01 \")"), true, check);
  ASSERT_TRUE(std::holds_alternative<AmountNodePtr>(kept));
  EXPECT_EQ(std::get<AmountNodePtr>(kept)->as<AmountCall>()->date, QStringLiteral("2024-03-01"));
  EXPECT_EQ(
      std::get<AmountFormulaFault>(parseFormula(QStringLiteral("Balance(\"Card\"; \"2024-02-30\")"), true, check)),
      (AmountFormulaFault{AmountExpressionFault::badDate, QStringLiteral("2024-02-30"), std::nullopt}));
  // Without a check the date stays as written.
  EXPECT_EQ(
      std::get<AmountNodePtr>(parseFormula(QStringLiteral("Balance(\"Card\"; \"soon\")")))->as<AmountCall>()->date,
      QStringLiteral("soon"));
}

TEST(AmountFormulaParse, RefusesAmbiguousTokensOnlyWhenAsked) {
  const FieldTokenReader comma({QStringLiteral(","), QStringLiteral(".")}, std::nullopt);
  const AmountFormulaParse refused = parseAmountFormula(QStringLiteral("2 * 1.234"), comma, false, true);
  ASSERT_TRUE(std::holds_alternative<AmountFormulaFault>(refused));
  const auto& fault = std::get<AmountFormulaFault>(refused);
  EXPECT_EQ(fault.fault, AmountExpressionFault::ambiguous);
  ASSERT_TRUE(fault.ambiguity);
  EXPECT_EQ(fault.ambiguity->message(), QStringLiteral("1.234 can be read two ways. Type 1,234 or 1234."));
  const AmountFormulaParse accepted = parseAmountFormula(QStringLiteral("2 * 1.234"), comma, false, false);
  ASSERT_TRUE(std::holds_alternative<AmountNodePtr>(accepted));
  EXPECT_EQ(evaluateAmountNode(*std::get<AmountNodePtr>(accepted), std::nullopt, nullptr),
            AmountExpressionResult(dec("2468")));
}

TEST(AmountFormulaEvaluate, IsExactAndRoundsAtTheEnd) {
  struct Case {
    const char* text;
    std::optional<int> places;
    const char* value;
  };
  const Case cases[] = {
      {"10/4", std::nullopt, "2.5"},
      {"1/3", 2, "0.33"},
      {"1/3", std::nullopt, "0.3333333333"},
      {"2/3", 0, "1"},
      {"--5", std::nullopt, "5"},
      {"2*-3", std::nullopt, "-6"},
      {"\u2212(2)", std::nullopt, "-2"},
      {"2+3*4", std::nullopt, "14"},
      {"(2+3)*4", std::nullopt, "20"},
      {"10-4-3", std::nullopt, "3"},
      {"64/4/2", std::nullopt, "8"},
      {"1/3*3", 2, "1"},  // no cut before the end
      {"0.125", 2, "0.13"},
      {"-0.125", 2, "-0.13"},
      {"-0.124", 2, "-0.12"},
      {"100/3+2", 2, "35.33"},
      {"99999999999999999999*99999999999999999999", std::nullopt, "9999999999999999999800000000000000000001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(eval(QString::fromUtf8(c.text), c.places), AmountExpressionResult(dec(c.value)));
  }
  EXPECT_EQ(faultOf(eval(QStringLiteral("1/(2-2)"))), AmountFormulaFault{});
  EXPECT_EQ(faultOf(eval(QStringLiteral("0/0"))), AmountFormulaFault{});
}

TEST(AmountFormulaEvaluate, AsksTheResolverForCalls) {
  InMemoryFunctions functions = ledger();
  EXPECT_EQ(eval(QStringLiteral("Balance(\"Card\")"), 2, &functions), AmountExpressionResult(dec("-250.4")));
  EXPECT_EQ(eval(QStringLiteral("-Balance(\"card\"; \"2024-03-01\") / 3"), 2, &functions),
            AmountExpressionResult(dec("33.33")));
  EXPECT_EQ(eval(QStringLiteral("Interest(\"Savings; old (2020)\") * 2"), 2, &functions),
            AmountExpressionResult(dec("7.5")));
  functions.calls.clear();
  EXPECT_EQ(eval(QStringLiteral("Balance(\"Card\"; 10+5)"), 2, &functions), AmountExpressionResult(dec("-42.5")));
  EXPECT_EQ(functions.calls, QStringList{QStringLiteral("Balance Card - 15")});

  struct Case {
    const char* text;
    AmountFormulaFault fault;
  };
  const auto fault = [](AmountExpressionFault f, const char* text) {
    return AmountFormulaFault{f, QString::fromUtf8(text), std::nullopt};
  };
  const Case cases[] = {
      {"Balance(\"Card\"; 0)", fault(AmountExpressionFault::badDate, "0")},
      {"Balance(\"Card\"; 32)", fault(AmountExpressionFault::badDate, "32")},
      {"Balance(\"Card\"; 7 / 2)", fault(AmountExpressionFault::badDate, "7 / 2")},
      {"Balance(\"Card\"; -(1))", fault(AmountExpressionFault::badDate, "-(1)")},
      {"Balance(\"Card\"; \"2023-01-01\")", fault(AmountExpressionFault::badDate, "2023-01-01")},
      {"1 + Balance(\"Nobody\")", fault(AmountExpressionFault::unknownAccount, "Nobody")},
      {"Interest(\"TWIN\")", fault(AmountExpressionFault::ambiguousAccountName, "TWIN")},
      {"Interest(\"Euro\")", fault(AmountExpressionFault::otherCurrency, "Euro")},
      {"Interest(\"Card\")", fault(AmountExpressionFault::notCalculable, "no rate")},
      {"Balance(\"Card\"; 1/0)", AmountFormulaFault{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(faultOf(eval(QString::fromUtf8(c.text), 2, &functions)), c.fault);
  }
}

TEST(AmountFormulaEvaluate, CallsNeedAResolverThatAnswers) {
  EXPECT_EQ(faultOf(eval(QStringLiteral("1 + Interest(\"A\")"))), AmountFormulaFault{});
  // A resolver that offers only Balance.
  struct BalanceOnly final : AmountFunctionResolver {
    FunctionAnswer balance(const QString&, const std::optional<QString>&, std::optional<int>) override {
      return FunctionValue{Decimal(12)};
    }
  } balanceOnly;
  EXPECT_EQ(eval(QStringLiteral("Balance(\"A\")"), 2, &balanceOnly), AmountExpressionResult(Decimal(12)));
  EXPECT_EQ(faultOf(eval(QStringLiteral("Interest(\"A\")"), 2, &balanceOnly)), AmountFormulaFault{});
}

// Writes random formulas the way users type them: stray spaces, both minus
// signs, grouped numbers, odd account names and all three Balance forms.
class FormulaGenerator {
 public:
  explicit FormulaGenerator(unsigned seed) : rng_(seed) {}

  QString formula() { return spaces() + expression(4) + spaces(); }

  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

 private:
  QString spaces() { return QString(below(3) == 0 ? below(3) : 0, u' '); }

  QString minus() { return below(2) == 0 ? QStringLiteral("-") : QStringLiteral("\u2212"); }

  QString expression(int budget) {
    QString out = term(budget);
    const int more = below(3);
    for (int i = 0; i < more; ++i) {
      const int op = below(3);
      out += spaces() + (op == 0 ? QStringLiteral("+") : minus()) + spaces() + term(budget);
    }
    return out;
  }

  QString term(int budget) {
    QString out = unary(budget);
    const int more = below(3);
    for (int i = 0; i < more; ++i) out += spaces() + (below(2) == 0 ? u'*' : u'/') + spaces() + unary(budget);
    return out;
  }

  QString unary(int budget) {
    if (budget > 0 && below(5) == 0) return minus() + spaces() + unary(budget - 1);
    return primary(budget);
  }

  QString primary(int budget) {
    const int pick = budget > 0 ? below(10) : 0;
    if (pick <= 4) return number();
    if (pick <= 6) return u'(' + spaces() + expression(budget - 1) + spaces() + u')';
    return call(budget - 1);
  }

  QString number() {
    static const char* const kForms[] = {"0", "7", "12", "1,234.5", "1,234,567", "0.125", ".5", "3.", "007",
                                         "1000000", "12.50", "99999999999999999999.01", "2,5"};
    return QString::fromLatin1(kForms[below(static_cast<int>(std::size(kForms)))]);
  }

  QString call(int budget) {
    static const char16_t* const kNames[] = {u"Card", u"Savings; old (2020)", u"a,b", u"", u"Ünïcödé €", u" x "};
    const QString name = u'"' + QString::fromUtf16(kNames[below(static_cast<int>(std::size(kNames)))]) + u'"';
    if (below(3) == 0) return QStringLiteral("Interest") + spaces() + u'(' + spaces() + name + spaces() + u')';
    QString out = QStringLiteral("Balance") + spaces() + u'(' + spaces() + name + spaces();
    switch (below(3)) {
      case 0:
        break;
      case 1:
        out += (below(2) == 0 ? u';' : u',') + spaces() + QStringLiteral("\"2024-03-01\"") + spaces();
        break;
      default:
        out += (below(2) == 0 ? u';' : u',') + spaces() + expression(std::max(budget - 1, 0)) + spaces();
        break;
    }
    return out + u')';
  }

  std::mt19937 rng_;
};

bool sameOutcome(const AmountExpressionResult& a, const AmountExpressionResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<Decimal>(&a)) return *x == std::get<Decimal>(b);
  // A day's fault text is its source text, which printing tidies.
  return std::get<AmountFormulaFault>(a).fault == std::get<AmountFormulaFault>(b).fault;
}

TEST(AmountFormulaPrint, PrintedTreesParseBackEqual) {
  const NumberMarks us;
  const NumberMarks comma{QStringLiteral(","), QStringLiteral(".")};
  const FieldTokenReader typedReader(us, std::nullopt);
  const FieldTokenReader commaReader(comma, std::nullopt);
  FormulaGenerator generator(20240301);
  InMemoryFunctions functions = ledger();
  int checked = 0;
  for (int i = 0; i < 3000; ++i) {
    const QString text = generator.formula();
    if (text.trimmed().size() > kMaxAmountFormulaLength) continue;
    SCOPED_TRACE(text.toStdString());
    const AmountFormulaParse typed = parseAmountFormula(text, typedReader, true, false);
    ASSERT_TRUE(std::holds_alternative<AmountNodePtr>(typed));
    const AmountNode& original = *std::get<AmountNodePtr>(typed);

    const QString canonical = printAmountNode(original);
    const AmountFormulaParse again = parseAmountFormula(canonical, kPointReader, true, false);
    ASSERT_TRUE(std::holds_alternative<AmountNodePtr>(again)) << canonical.toStdString();
    const AmountNode& reparsed = *std::get<AmountNodePtr>(again);
    EXPECT_EQ(reparsed, original) << canonical.toStdString();
    EXPECT_EQ(printAmountNode(reparsed), canonical);
    EXPECT_TRUE(sameOutcome(evaluateAmountNode(reparsed, 4, &functions), evaluateAmountNode(original, 4, &functions)));

    // The same in comma-decimal marks, with ";" between arguments.
    const QString local = printAmountNode(original, {QStringLiteral(","), QStringLiteral(";")});
    const AmountFormulaParse localAgain = parseAmountFormula(local, commaReader, false, false);
    ASSERT_TRUE(std::holds_alternative<AmountNodePtr>(localAgain)) << local.toStdString();
    EXPECT_EQ(*std::get<AmountNodePtr>(localAgain), original) << local.toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 2000);  // the generator mostly stays within the length limit
}

TEST(AmountFormulaParse, NeverThrowsOnDamagedText) {
  FormulaGenerator generator(7);
  std::mt19937 rng(11);
  const QString alphabet = QStringLiteral("()\";,.-\u2212+*/ 0123456789aBI\t\u00A0e");
  const FieldTokenReader typedReader(NumberMarks{}, 3);
  InMemoryFunctions functions = ledger();
  for (int i = 0; i < 3000; ++i) {
    QString text = generator.formula();
    const int edits = 1 + generator.below(4);
    for (int e = 0; e < edits; ++e) {
      const auto at = static_cast<qsizetype>(generator.below(static_cast<int>(text.size()) + 1));
      if (generator.below(2) == 0 && at < text.size()) {
        text.remove(at, 1);
      } else {
        text.insert(at, alphabet[generator.below(static_cast<int>(alphabet.size()))]);
      }
    }
    SCOPED_TRACE(text.toStdString());
    EXPECT_NO_THROW({
      const AmountFormulaParse parsed = parseAmountFormula(text, typedReader, generator.below(2) == 0, true);
      if (const auto* t = std::get_if<AmountNodePtr>(&parsed)) {
        (void)evaluateAmountNode(**t, generator.below(12), &functions);
        (void)printAmountNode(**t);
      }
    });
  }
}

}  // namespace
}  // namespace pv
