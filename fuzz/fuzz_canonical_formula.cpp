// Canonical and legacy formula texts. Each input is read four ways: as a
// formula typed in the marks (canonicalAmountFormula), as a stored canonical
// text (evaluateCanonicalFormula, formulaTextForField,
// renameAccountInFormula), as a formula of the legacy edition's data
// (canonicalFormulaOfBrackelText) and as a date (isoDayOrNull).
// Marks 'n' type in the default marks. Flags: 'A' (1) check typed dates with
// isoDayOrNull, 'B' (2) answer Balance and Interest with the fixed resolver.
#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/amount_expression.h"
#include "core/canonical_formula.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::AmountFormulaFault;
using pv::AmountNode;
using pv::AmountNodePtr;
using pv::CanonicalFormula;
using pv::Decimal;
using pv::NumberMarks;
using pv::fuzz::check;

constexpr unsigned kDateCheck = 1;
constexpr unsigned kResolver = 2;

std::optional<AmountNodePtr> parseStored(const QString& text) {
  const pv::CanonicalAmountReader reader;
  pv::AmountFormulaParse parsed = pv::parseAmountFormula(text, reader, true, false);
  if (auto* tree = std::get_if<AmountNodePtr>(&parsed)) return std::move(*tree);
  return std::nullopt;
}

// Every call's account name, depth first, left to right.
void accounts(const AmountNode& node, QStringList& out) {
  if (const auto* b = node.as<pv::AmountBinary>()) {
    accounts(*b->left, out);
    accounts(*b->right, out);
  } else if (const auto* n = node.as<pv::AmountNegation>()) {
    accounts(*n->operand, out);
  } else if (const auto* g = node.as<pv::AmountGroup>()) {
    accounts(*g->inner, out);
  } else if (const auto* c = node.as<pv::AmountCall>()) {
    out += c->account;
    if (c->day != nullptr) accounts(*c->day, out);
  }
}

bool sameOutcome(const pv::AmountExpressionResult& a, const pv::AmountExpressionResult& b) {
  if (a.index() != b.index()) return false;
  if (const auto* value = std::get_if<Decimal>(&a)) return *value == std::get<Decimal>(b);
  return std::get<AmountFormulaFault>(a).fault == std::get<AmountFormulaFault>(b).fault;
}

// A canonical text: a call in it, within the length, read back as printed.
void checkCanonicalText(const QString& text, const char* what) {
  check(text.size() <= pv::kMaxAmountFormulaLength, what, text);
  const std::optional<AmountNodePtr> tree = parseStored(text);
  check(tree.has_value(), what, text);
  check(pv::amountNodeHasCall(**tree) && pv::printAmountNode(**tree) == text, what, text);
}

// Renaming the first call's account, in capitals, to a name the text does
// not hold: exactly the calls of that name, ignoring case, change.
void checkRename(const QString& canonical, const AmountNode& tree) {
  QStringList before;
  accounts(tree, before);
  if (before.isEmpty()) return;
  const QString oldName = before.front().toUpper();
  QString newName = QStringLiteral("N");
  while (canonical.contains(newName, Qt::CaseInsensitive)) newName += u'n';
  const std::optional<QString> renamed = pv::renameAccountInFormula(canonical, oldName, newName);
  bool named = false;
  for (const QString& name : before) named = named || name.toLower() == oldName.toLower();
  check(renamed.has_value() == named, "renaming answered for the wrong calls", canonical);
  check(!pv::renameAccountInFormula(canonical, oldName, newName + u'"'), "a name with a double quote was written",
        canonical);
  check(!pv::renameAccountInFormula(canonical, newName, oldName), "renaming an account it does not name changed it",
        canonical);
  // A longer name can push the text past the length that reads back.
  if (!renamed || renamed->size() > pv::kMaxAmountFormulaLength) return;
  const std::optional<AmountNodePtr> after = parseStored(*renamed);
  check(after.has_value(), "the renamed formula does not read back", *renamed);
  QStringList names;
  accounts(**after, names);
  check(names.size() == before.size(), "renaming changed the number of calls", *renamed);
  for (qsizetype i = 0; i < names.size(); ++i) {
    const bool match = before[i].toLower() == oldName.toLower();
    check(names[i] == (match ? newName : before[i]), "renaming changed the wrong call", *renamed);
  }
}

void checkTyped(const pv::fuzz::FuzzInput& in, pv::AmountFunctionResolver* resolver) {
  const NumberMarks marks = in.marksOrDefault();
  const pv::AmountDateCheck dateCheck = in.flag(kDateCheck) ? pv::AmountDateCheck(pv::isoDayOrNull) : nullptr;
  const CanonicalFormula cf = pv::canonicalAmountFormula(in.text, dateCheck, marks, in.places);
  check(cf == pv::canonicalAmountFormula(in.text, dateCheck, marks, in.places),
        "canonicalAmountFormula is not deterministic", in.text);
  check(!(cf.fault && cf.text), "a canonical outcome with both a fault and a text", in.text);
  check(!cf.faultText || cf.fault, "a fault text without a fault", in.text);
  if (in.text.trimmed().isEmpty()) check(cf.isEmpty(), "blank text gave a formula", in.text);
  if (!cf.text) return;
  checkCanonicalText(*cf.text, "the canonical text is not canonical");

  // The stored text computes what the typed one does.
  const int places = in.places.value_or(2);
  const pv::fuzz::TypedReader reader(marks, in.places);
  const pv::AmountFormulaParse typed = pv::parseAmountFormula(in.text, reader, marks.decimal != u",", true, dateCheck);
  check(std::holds_alternative<AmountNodePtr>(typed), "a canonical text from a typed text that does not parse",
        in.text);
  check(sameOutcome(pv::evaluateCanonicalFormula(*cf.text, places, resolver),
                    pv::evaluateAmountNode(*std::get<AmountNodePtr>(typed), places, resolver)),
        "the stored formula computes something else than the typed one", in.text);

  // Shown in the field and typed again, it is stored the same.
  const std::optional<QString> field = pv::formulaTextForField(*cf.text, marks);
  check(field.has_value(), "a canonical text has no field text", *cf.text);
  check(pv::canonicalAmountFormula(*field, dateCheck, marks, in.places) == cf,
        "the field text does not give the canonical text back", *field);
  check(pv::canonicalAmountFormula(*cf.text, dateCheck, NumberMarks{}) == cf,
        "the canonical text typed in the default marks changes", *cf.text);
}

void checkStored(const pv::fuzz::FuzzInput& in, pv::AmountFunctionResolver* resolver) {
  const int places = in.places.value_or(2);
  const pv::AmountExpressionResult result = pv::evaluateCanonicalFormula(in.text, places, resolver);
  check(sameOutcome(result, pv::evaluateCanonicalFormula(in.text, places, resolver)),
        "evaluateCanonicalFormula is not deterministic", in.text);
  if (const auto* value = std::get_if<Decimal>(&result)) {
    check(value->scale() <= places, "a stored formula kept more places than asked", in.text);
  }
  const std::optional<AmountNodePtr> tree = parseStored(in.text);
  const NumberMarks marks = in.marksOrDefault();
  const std::optional<QString> field = pv::formulaTextForField(in.text, marks);
  check(field.has_value() == tree.has_value(), "formulaTextForField disagrees with the canonical reading", in.text);
  if (!tree) return;
  const QString printed = pv::printAmountNode(**tree);
  if (pv::amountNodeHasCall(**tree) && printed.size() <= pv::kMaxAmountFormulaLength) {
    const CanonicalFormula again = pv::canonicalAmountFormula(*field, {}, marks);
    check(again.text == printed, "a stored formula's field text is not stored as its canonical text", *field);
  }
  checkRename(in.text, **tree);
}

void checkLegacy(const pv::fuzz::FuzzInput& in) {
  const std::optional<QString> canonical = pv::canonicalFormulaOfBrackelText(in.text);
  check(canonical == pv::canonicalFormulaOfBrackelText(in.text), "canonicalFormulaOfBrackelText is not deterministic",
        in.text);
  if (!canonical) return;
  checkCanonicalText(*canonical, "the legacy formula's canonical text is not canonical");
  check(pv::canonicalAmountFormula(*canonical, pv::isoDayOrNull, NumberMarks{}).text == canonical,
        "the legacy formula's canonical text changes when typed again", *canonical);
}

void checkIsoDay(const QString& text) {
  const std::optional<QString> day = pv::isoDayOrNull(text);
  const QString t = text.trimmed();
  bool shape = t.size() == 10 && t[4] == u'-' && t[7] == u'-';
  for (const qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) shape = shape && t[i] >= u'0' && t[i] <= u'9';
  if (!shape) {
    check(!day, "isoDayOrNull kept a text that is no yyyy-mm-dd", text);
    return;
  }
  const int year = t.left(4).toInt();
  const int month = t.mid(5, 2).toInt();
  const int dayOfMonth = t.mid(8, 2).toInt();
  // QDate has no year 0; that year is a leap year like 2000.
  const bool real = QDate::isValid(year == 0 ? 2000 : year, month, dayOfMonth);
  check(day.has_value() == real, "isoDayOrNull disagrees with the calendar", text);
  if (day) check(*day == t, "isoDayOrNull did not keep the trimmed text", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    pv::fuzz::FixedResolver fixed;
    pv::AmountFunctionResolver* resolver = in.flag(kResolver) ? &fixed : nullptr;
    checkTyped(in, resolver);
    checkStored(in, resolver);
    checkLegacy(in);
    checkIsoDay(in.text);
  });
  return 0;
}
