// The amount formula language: parseAmountFormula with the typed-amount
// reader of each pair of marks (marks 'n': the canonical reader), the shape
// and limits of the trees it gives, printing and reading back, and exact
// evaluation with and without a resolver.
// Flags: 'A' (1) "," separates Balance's arguments, 'B' (2) refuse ambiguous
// numbers, 'D' (4) check quoted dates with isoDayOrNull, 'H' (8) answer
// Balance and Interest with the fixed resolver.
#include <QString>
#include <cstdint>
#include <memory>

#include "core/amount_expression.h"
#include "core/amount_function.h"
#include "core/amount_parsing.h"
#include "core/canonical_formula.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::AmountExpressionFault;
using pv::AmountFormulaFault;
using pv::AmountNode;
using pv::AmountNodePtr;
using pv::Decimal;
using pv::NumberMarks;
using pv::fuzz::check;
using pv::fuzz::fail;

constexpr unsigned kCommaSeparates = 1;
constexpr unsigned kRefusesAmbiguity = 2;
constexpr unsigned kDateCheck = 4;
constexpr unsigned kResolver = 8;

struct TreeFacts {
  int levels = 0;  // nesting below the top expression, as the depth limit counts it
  bool hasCall = false;
};

// Checks the tree's shape and returns what the limits and callers look at.
TreeFacts walk(const AmountNode& node, bool datesChecked) {
  if (const auto* b = node.as<pv::AmountBinary>()) {
    check(b->op == '+' || b->op == '-' || b->op == '*' || b->op == '/', "binary node with a strange operator");
    check(b->left != nullptr && b->right != nullptr, "binary node without an operand");
    const TreeFacts l = walk(*b->left, datesChecked);
    const TreeFacts r = walk(*b->right, datesChecked);
    return {std::max(l.levels, r.levels), l.hasCall || r.hasCall};
  }
  if (const auto* n = node.as<pv::AmountNegation>()) {
    check(n->operand != nullptr, "negation without an operand");
    const TreeFacts f = walk(*n->operand, datesChecked);
    return {f.levels + 1, f.hasCall};
  }
  if (const auto* g = node.as<pv::AmountGroup>()) {
    check(g->inner != nullptr, "group without an inner expression");
    const TreeFacts f = walk(*g->inner, datesChecked);
    return {f.levels + 1, f.hasCall};
  }
  if (const auto* c = node.as<pv::AmountCall>()) {
    check(!c->account.contains(u'"'), "account name with a double quote", c->account);
    if (c->name == pv::AmountFunctionName::interest) {
      check(!c->date && c->day == nullptr, "Interest with an argument", c->account);
    } else {
      check(!(c->date && c->day != nullptr), "Balance with both a date and a day", c->account);
    }
    check((c->day != nullptr) == c->dayText.has_value(), "day argument without its text", c->account);
    if (c->date) {
      check(!c->date->contains(u'"'), "date with a double quote", *c->date);
      if (datesChecked) check(pv::isoDayOrNull(*c->date) == c->date, "a date the check would not keep", *c->date);
    }
    TreeFacts f{0, true};
    if (c->day != nullptr) f.levels = walk(*c->day, datesChecked).levels + 1;
    return f;
  }
  check(node.as<pv::AmountNumber>() != nullptr, "node of no kind");
  return {};
}

bool sameParse(const pv::AmountFormulaParse& a, const pv::AmountFormulaParse& b) {
  if (a.index() != b.index()) return false;
  if (const auto* tree = std::get_if<AmountNodePtr>(&a)) return **tree == *std::get<AmountNodePtr>(b);
  return std::get<AmountFormulaFault>(a) == std::get<AmountFormulaFault>(b);
}

void checkFault(const AmountFormulaFault& fault, bool refusesAmbiguity, const pv::AmountDateCheck& dateCheck,
                const QString& text) {
  switch (fault.fault) {
    case AmountExpressionFault::notCalculable:
      check(!fault.ambiguity, "notCalculable carries an ambiguity", text);
      break;
    case AmountExpressionFault::ambiguous:
      check(refusesAmbiguity && fault.ambiguity && !fault.ambiguity->typed.isEmpty(),
            "ambiguous without the refusal or without its description", text);
      break;
    case AmountExpressionFault::badDate:
      check(dateCheck && fault.text && !dateCheck(*fault.text), "badDate for a date the check keeps", text);
      break;
    default:
      fail("parsing gave a fault only resolvers give", text);
  }
}

// Faults of the fixed resolver come back as it gave them.
void checkEvaluated(const pv::AmountExpressionResult& result, const TreeFacts& facts, std::optional<int> places,
                    bool resolved, const QString& text) {
  if (const auto* value = std::get_if<Decimal>(&result)) {
    check(value->scale() <= places.value_or(10), "the result keeps more places than asked", text);
    check(!facts.hasCall || resolved, "a call was evaluated without a resolver", text);
    return;
  }
  const AmountFormulaFault& fault = std::get<AmountFormulaFault>(result);
  check(!fault.ambiguity, "evaluation gave an ambiguity", text);
  if (!facts.hasCall || !resolved) {
    check(fault.fault == AmountExpressionFault::notCalculable, "a fault other than notCalculable without calls", text);
    return;
  }
  switch (fault.fault) {
    case AmountExpressionFault::unknownAccount:
      check(fault.text && fault.text->isEmpty(), "unknownAccount did not come back unchanged", text);
      break;
    case AmountExpressionFault::ambiguousAccountName:
      check(fault.text && fault.text->startsWith(u'?'), "ambiguousAccountName did not come back unchanged", text);
      break;
    case AmountExpressionFault::otherCurrency:
      check(fault.text && fault.text->startsWith(u'$'), "otherCurrency did not come back unchanged", text);
      break;
    case AmountExpressionFault::badDate:
      check(fault.text.has_value(), "badDate without its text", text);
      break;
    default:
      break;
  }
}

bool sameOutcome(const pv::AmountExpressionResult& a, const pv::AmountExpressionResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* value = std::get_if<Decimal>(&a)) return *value == std::get<Decimal>(b);
  return std::get<AmountFormulaFault>(a).fault == std::get<AmountFormulaFault>(b).fault;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const pv::CanonicalAmountReader canonical;
    std::unique_ptr<pv::fuzz::TypedReader> typed;
    if (in.marks) typed = std::make_unique<pv::fuzz::TypedReader>(*in.marks, in.places);
    const pv::AmountTokenReader& reader = typed ? static_cast<const pv::AmountTokenReader&>(*typed) : canonical;
    const bool comma = in.flag(kCommaSeparates);
    const bool refuses = in.flag(kRefusesAmbiguity);
    const pv::AmountDateCheck dateCheck = in.flag(kDateCheck) ? pv::AmountDateCheck(pv::isoDayOrNull) : nullptr;
    pv::fuzz::FixedResolver fixed;
    pv::AmountFunctionResolver* resolver = in.flag(kResolver) ? &fixed : nullptr;

    const pv::AmountFormulaParse parsed = pv::parseAmountFormula(in.text, reader, comma, refuses, dateCheck);
    check(sameParse(parsed, pv::parseAmountFormula(in.text, reader, comma, refuses, dateCheck)),
          "parseAmountFormula is not deterministic", in.text);
    const qsizetype length = in.text.trimmed().size();
    if (const auto* fault = std::get_if<AmountFormulaFault>(&parsed)) {
      checkFault(*fault, refuses, dateCheck, in.text);
      if (!dateCheck) {
        const pv::AmountExpressionResult once =
            pv::evaluateAmountExpression(in.text, reader, comma, in.places, resolver, refuses);
        const auto* onceFault = std::get_if<AmountFormulaFault>(&once);
        check(onceFault != nullptr && *onceFault == *fault, "evaluateAmountExpression hid the parse fault", in.text);
      }
      return;
    }
    check(length > 0 && length <= pv::kMaxAmountFormulaLength, "a text outside the length limit parsed", in.text);
    const AmountNode& tree = *std::get<AmountNodePtr>(parsed);
    const TreeFacts facts = walk(tree, static_cast<bool>(dateCheck));
    check(1 + facts.levels <= pv::kMaxAmountFormulaDepth, "a tree deeper than the limit parsed", in.text);
    check(pv::amountNodeHasCall(tree) == facts.hasCall, "amountNodeHasCall is wrong", in.text);

    const pv::AmountExpressionResult result = pv::evaluateAmountNode(tree, in.places, resolver);
    check(sameOutcome(result, pv::evaluateAmountNode(tree, in.places, resolver)), "evaluation is not deterministic",
          in.text);
    checkEvaluated(result, facts, in.places, resolver != nullptr, in.text);
    if (!dateCheck) {
      const pv::AmountExpressionResult once =
          pv::evaluateAmountExpression(in.text, reader, comma, in.places, resolver, refuses);
      check(sameOutcome(once, result), "evaluateAmountExpression differs from parse and evaluate", in.text);
    }

    // A printed tree reads back equal, in the canonical form and in the
    // field form of the comma-decimal marks.
    const QString printed = pv::printAmountNode(tree);
    if (printed.size() <= pv::kMaxAmountFormulaLength) {
      const pv::AmountFormulaParse again = pv::parseAmountFormula(printed, canonical, true, false);
      const auto* back = std::get_if<AmountNodePtr>(&again);
      check(back != nullptr && **back == tree, "the printed tree does not read back", printed);
      check(sameOutcome(pv::evaluateAmountNode(**back, in.places, resolver), result),
            "the printed tree evaluates differently", printed);
    }
    const QString field = pv::printAmountNode(tree, {QStringLiteral(","), QStringLiteral(";")});
    if (field.size() <= pv::kMaxAmountFormulaLength) {
      const pv::fuzz::TypedReader commaReader(pv::fuzz::markPair(1), std::nullopt);
      const pv::AmountFormulaParse again = pv::parseAmountFormula(field, commaReader, false, false);
      const auto* back = std::get_if<AmountNodePtr>(&again);
      check(back != nullptr && **back == tree, "the tree printed with \",\" does not read back", field);
    }
  });
  return 0;
}
