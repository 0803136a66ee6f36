// Validation of typed amounts: Validate::amount under each pair of marks
// (marks 'n': none), with the field's places as maxDecimalPlaces, and what
// its result promises of the reading; Validate::text and the splits rule on
// the same text.
// Flags: 'A' (1) calculations, 'B' (2) answer Balance and Interest with the
// fixed resolver, 'D' (4) refuse zero and negatives, 'H' (8) a 3-place field
// for the two-readings check.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

#include "core/amount_expression.h"
#include "core/amount_parsing.h"
#include "core/validation.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::Decimal;
using pv::ValidationError;
using pv::ValidationResult;
using pv::fuzz::check;

constexpr unsigned kExpression = 1;
constexpr unsigned kResolver = 2;
constexpr unsigned kStrict = 4;
constexpr unsigned kAmbiguityPlaces = 8;

bool sameResult(const ValidationResult& a, const ValidationResult& b) {
  if (a.errors() != b.errors()) return false;
  for (std::size_t i = 0; i < a.errors().size(); ++i) {
    if (a.errors()[i].args() != b.errors()[i].args()) return false;
  }
  return true;
}

bool has(const ValidationResult& r, const char* code) {
  for (const ValidationError& e : r.errors()) {
    if (e.code() == QLatin1String(code)) return true;
  }
  return false;
}

void checkShape(const ValidationResult& r, const pv::AmountRule& rule, const QString& text) {
  static const QStringList kCodes = {QStringLiteral("amount.required"),  QStringLiteral("amount.notNumber"),
                                     QStringLiteral("amount.ambiguous"), QStringLiteral("amount.tooManyDecimals"),
                                     QStringLiteral("amount.zero"),      QStringLiteral("amount.negative")};
  check(r.errors().size() <= 2, "more than two errors for one amount", text);
  for (const ValidationError& e : r.errors()) {
    check(kCodes.contains(e.code()), "an error code the amount rule does not have", e.code());
    check(e.field() == rule.field, "an error of another field", text);
    check(e.code() == u"amount.ambiguous" || e.message().startsWith(rule.label), "a message without the label",
          e.message());
    check(!e.toString().isEmpty() && e.message().endsWith(u'.'), "a message that is no sentence", e.message());
  }
  check(r.isValid() == !r.first().has_value(), "first() disagrees with isValid()", text);
  if (!r.isValid()) check(r.messageFor(rule.field) == r.first()->message(), "messageFor misses the error", text);
}

// The value rules: zero, then negative, then the places of what was typed.
void checkValueRules(const ValidationResult& r, const Decimal& value, const pv::AmountRule& rule, bool placesChecked,
                     const QString& text) {
  const bool zero = !rule.allowZero && value.isZero();
  const bool negative = !zero && !rule.allowNegative && value.isNegative();
  check(has(r, "amount.zero") == zero, "the zero rule is wrong", text);
  check(has(r, "amount.negative") == negative, "the negative rule is wrong", text);
  if (placesChecked && rule.maxDecimalPlaces && value.scale() > *rule.maxDecimalPlaces) {
    check(has(r, "amount.tooManyDecimals"), "too many decimals passed", text);
  }
  if (has(r, "amount.tooManyDecimals")) {
    check(placesChecked && rule.maxDecimalPlaces, "tooManyDecimals without a places rule", text);
  }
  check(r.isValid() == (!zero && !negative && !has(r, "amount.tooManyDecimals")), "errors beyond the value rules",
        text);
}

void checkAmount(const pv::fuzz::FuzzInput& in, pv::AmountFunctionResolver* resolver) {
  pv::AmountRule rule;
  rule.expression = in.flag(kExpression);
  rule.functions = resolver;
  rule.allowZero = !in.flag(kStrict);
  rule.allowNegative = !in.flag(kStrict);
  rule.maxDecimalPlaces = in.places;
  if (in.flag(kAmbiguityPlaces)) rule.ambiguityDecimalPlaces = 3;
  rule.field = QStringLiteral("amount");

  const ValidationResult r = pv::Validate::amount(in.text, in.marks, rule);
  check(sameResult(r, pv::Validate::amount(in.text, in.marks, rule)), "Validate::amount is not deterministic",
        in.text);
  checkShape(r, rule, in.text);

  const QString t = in.text.trimmed();
  if (t.isEmpty()) {
    check(r.errors().size() == 1 && has(r, "amount.required"), "blank text is not amount.required", in.text);
    pv::AmountRule optional = rule;
    optional.required = false;
    check(pv::Validate::amount(in.text, in.marks, optional).isValid(), "blank optional text is refused", in.text);
    return;
  }
  check(!has(r, "amount.required"), "a text that is not blank is amount.required", in.text);

  if (rule.expression && pv::looksLikeAmountExpression(t)) {
    const std::optional<int> rounding = rule.maxDecimalPlaces ? rule.maxDecimalPlaces : rule.ambiguityDecimalPlaces;
    const std::optional<Decimal> value = pv::parseAmount(t, in.marks, {rounding, true, resolver});
    if (!value) {
      check(r.errors().size() == 1 && (has(r, "amount.notNumber") || has(r, "amount.ambiguous")),
            "a calculation that does not compute is not refused once", in.text);
    }
    if (has(r, "amount.ambiguous")) check(in.marks.has_value(), "an ambiguous calculation without marks", in.text);
    if (has(r, "amount.notNumber")) {
      const QMap<QString, QString> args = r.first()->args();
      if (args.contains(QStringLiteral("fault"))) {
        const QString fault = args.value(QStringLiteral("fault"));
        check(fault != u"notCalculable" && fault != u"ambiguous", "a fault argument that should not be there", fault);
      }
      return;
    }
    if (has(r, "amount.ambiguous")) return;
    check(value.has_value(), "a calculation is valid that does not compute", in.text);
    checkValueRules(r, *value, rule, false, in.text);
    return;
  }

  const std::optional<Decimal> value = pv::parseAmount(t, in.marks);
  check(has(r, "amount.notNumber") == !value, "amount.notNumber disagrees with parseAmount", in.text);
  if (!value) {
    check(r.errors().size() == 1 && r.first()->args().isEmpty(), "a plain number error with company", in.text);
    return;
  }
  const std::optional<int> ambiguityPlaces =
      rule.ambiguityDecimalPlaces ? rule.ambiguityDecimalPlaces : rule.maxDecimalPlaces;
  const std::optional<pv::AmountAmbiguity> ambiguity = pv::amountAmbiguity(t, in.marks, ambiguityPlaces);
  check(has(r, "amount.ambiguous") == ambiguity.has_value(), "amount.ambiguous disagrees with amountAmbiguity",
        in.text);
  if (ambiguity) {
    check(r.errors().size() == 1 && r.first()->message() == ambiguity->message() &&
              r.first()->args() == ambiguity->args(),
          "amount.ambiguous is not the ambiguity alone", in.text);
    return;
  }
  checkValueRules(r, *value, rule, true, in.text);
}

void checkText(const QString& text, int max) {
  const pv::TextRule rule{max, true};
  const ValidationResult r = pv::Validate::text(text, QStringLiteral("name"), QStringLiteral("Name"), rule);
  const qsizetype length = text.trimmed().size();
  check(has(r, "text.required") == (length == 0), "text.required is wrong", text);
  check(has(r, "text.tooLong") == (length > max), "text.tooLong is wrong", text);
  check(r.errors().size() <= 1, "more than one text error", text);
}

// The text's space-separated amounts as a parent and its splits.
void checkSplits(const pv::fuzz::FuzzInput& in) {
  const QStringList parts = in.text.split(u' ', Qt::SkipEmptyParts);
  std::vector<Decimal> values;
  for (const QString& part : parts) {
    if (const std::optional<Decimal> v = pv::parseAmount(part, in.marks)) values.push_back(*v);
  }
  if (values.empty()) return;
  const Decimal parent = values.front();
  const std::span<const Decimal> splits(values.data() + 1, values.size() - 1);
  const ValidationResult r = pv::Validate::splitsSumToParent(parent, splits);
  Decimal sum;
  for (const Decimal& s : splits) sum += s;
  check(r.isValid() == (sum == parent.abs()), "the splits rule added up wrongly", in.text);
  if (!r.isValid()) {
    check(r.first()->message().contains(sum.toString()) && r.first()->message().contains(parent.abs().toString()),
          "the splits message does not name both amounts", r.first()->message());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    pv::fuzz::FixedResolver fixed;
    checkAmount(in, in.flag(kResolver) ? &fixed : nullptr);
    checkText(in.text, in.places.value_or(2) * 10);
    checkSplits(in);
  });
  return 0;
}
