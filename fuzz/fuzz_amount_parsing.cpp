// Typed amounts under each pair of number marks: parseAmount with and without
// calculations, amountAmbiguity, understoodAmount, expressionResultText and
// parseAmountQuery, with what they promise of each other and of the
// formatting of what they read.
// Flags: 'A' (1) calculations, 'B' (2) absolute, 'D' (4) refuse ambiguity,
// 'H' (8) answer Balance and Interest with the fixed resolver.
#include <QString>
#include <cstdint>

#include "core/amount_parsing.h"
#include "core/money.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::Decimal;
using pv::NumberMarks;
using pv::fuzz::check;
using pv::fuzz::FuzzInput;
using pv::fuzz::withinDigitLimit;

constexpr unsigned kExpression = 1;
constexpr unsigned kAbsolute = 2;
constexpr unsigned kRefusesAmbiguity = 4;
constexpr unsigned kResolver = 8;

bool startsWithMinus(const QString& t) { return t.startsWith(u'-') || t.startsWith(u'\u2212'); }

// The number of a formatAmount text (no sign, no symbol), checked to be
// grouped as the marks say: digits grouped by three from the right, then the
// decimal mark and exactly `places` digits. None when it is not.
std::optional<Decimal> readGrouped(QStringView number, const NumberMarks& marks, int places) {
  QStringView integer = number;
  QStringView fraction;
  if (places > 0) {
    const qsizetype at = number.size() - places - marks.decimal.size();
    if (at < 0 || number.mid(at, marks.decimal.size()) != marks.decimal) return std::nullopt;
    integer = number.left(at);
    fraction = number.mid(at + marks.decimal.size());
  }
  QString digits;
  qsizetype i = 0;
  qsizetype sinceMark = 0;
  bool grouped = false;
  while (i < integer.size()) {
    if (!marks.group.isEmpty() && integer.mid(i).startsWith(marks.group)) {
      if (sinceMark == 0 || (grouped && sinceMark != 3) || (!grouped && sinceMark > 3)) return std::nullopt;
      grouped = true;
      sinceMark = 0;
      i += marks.group.size();
      continue;
    }
    if (integer[i] < u'0' || integer[i] > u'9') return std::nullopt;
    digits += integer[i];
    ++sinceMark;
    ++i;
  }
  if (digits.isEmpty() || (grouped && sinceMark != 3) || (!grouped && digits.size() > 3 && !marks.group.isEmpty())) {
    return std::nullopt;
  }
  for (const QChar c : fraction) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  if (fraction.size() != places) return std::nullopt;
  if (!fraction.isEmpty()) digits += u'.' + fraction.toString();
  if (!withinDigitLimit(digits)) return std::nullopt;
  return Decimal::parse(QStringView(digits));
}

// formatAmount's promises: the sign only for an amount that does not round
// to zero, the symbol with a space after a letter, the grouped number.
void checkFormatted(const Decimal& value, int places, const NumberMarks& marks, const QString& symbol) {
  const QString text = pv::formatAmount(value, places, marks, symbol);
  const Decimal rounded = value.abs().rounded(places);
  const bool negative = value.isNegative() && !rounded.isZero();
  QStringView rest(text);
  check(rest.startsWith(u'-') == negative, "formatAmount shows the wrong sign", text);
  if (negative) rest = rest.mid(1);
  check(rest.startsWith(symbol), "formatAmount lost the symbol", text);
  rest = rest.mid(symbol.size());
  const bool letter = !symbol.isEmpty() && symbol.back().isLetter();
  check(rest.startsWith(u' ') == letter, "formatAmount's space after the symbol is wrong", text);
  if (letter) rest = rest.mid(1);
  if (!withinDigitLimit(rest)) return;
  const std::optional<Decimal> shown = readGrouped(rest, marks, places);
  check(shown.has_value() && *shown == rounded, "formatAmount does not show the rounded amount", text);
  check(pv::formatAmount(value, places, marks, symbol) == text, "formatAmount is not deterministic", text);
}

// amountEntryText is typed over and read back under the same marks.
void checkEntryText(const Decimal& value, const FuzzInput& in) {
  const NumberMarks marks = in.marksOrDefault();
  const QString entry = pv::amountEntryText(value, marks);
  if (withinDigitLimit(entry)) {
    check(pv::parseAmount(entry, in.marks) == value, "amountEntryText does not read back", entry);
  }
  const int places = in.places.value_or(2);
  const QString fixed = pv::amountEntryText(value, marks, places);
  if (withinDigitLimit(fixed)) {
    check(pv::parseAmount(fixed, in.marks) == value.rounded(places), "amountEntryText with places does not read back",
          fixed);
  }
}

void checkAmbiguity(const FuzzInput& in, const std::optional<Decimal>& plain) {
  const std::optional<pv::AmountAmbiguity> a = pv::amountAmbiguity(in.text, in.marks, in.places);
  check(a == pv::amountAmbiguity(in.text, in.marks, in.places), "amountAmbiguity is not deterministic", in.text);
  if (!a) return;
  check(in.marks && !(in.places && *in.places <= 2), "ambiguity reported without marks or for 2 places", in.text);
  check(a->typed == in.text.trimmed(), "ambiguity's typed text is not the trimmed text", in.text);
  const std::optional<Decimal> whole = pv::parseAmount(a->wholeReading, in.marks);
  const std::optional<Decimal> decimal = pv::parseAmount(a->decimalReading, in.marks);
  check(whole && whole->isInteger() && plain == whole, "the whole reading is not what the text reads", in.text);
  check(decimal && *decimal * Decimal(1000) == *whole, "the decimal reading is not a thousandth of the whole",
        in.text);
}

void checkParsing(const FuzzInput& in, pv::AmountFunctionResolver* resolver) {
  const bool expression = in.flag(kExpression);
  const bool looks = pv::looksLikeAmountExpression(in.text);
  const pv::AmountParseOptions options{in.places, expression, resolver};
  const std::optional<Decimal> value = pv::parseAmount(in.text, in.marks, options);
  check(value == pv::parseAmount(in.text, in.marks, options), "parseAmount is not deterministic", in.text);
  const std::optional<Decimal> plain = pv::parseAmount(in.text, in.marks);

  if (expression && looks) {
    check(in.marks || !value, "a calculation was read without marks", in.text);
    check(!value || value->scale() <= in.places.value_or(10), "a calculation kept more places than asked", in.text);
  } else {
    check(value == plain, "parseAmount with calculations read a plain amount differently", in.text);
  }
  check(!plain || !in.text.trimmed().isEmpty(), "blank text read as an amount", in.text);

  for (const std::optional<Decimal>& v : {plain, value}) {
    if (!v) continue;
    checkEntryText(*v, in);
    const NumberMarks marks = in.marksOrDefault();
    checkFormatted(*v, in.places.value_or(2), marks, QStringLiteral("$"));
    checkFormatted(*v, std::min(v->scale(), 40), marks, QStringLiteral("CHF"));
    checkFormatted(*v, 0, marks, QString());
  }
  checkAmbiguity(in, plain);
}

void checkUnderstood(const FuzzInput& in, pv::AmountFunctionResolver* resolver) {
  const pv::UnderstoodAmountOptions options{in.flag(kAbsolute), in.flag(kExpression), resolver,
                                            in.flag(kRefusesAmbiguity)};
  const std::optional<QString> line = pv::understoodAmount(in.text, in.marks, in.places, options);
  check(line == pv::understoodAmount(in.text, in.marks, in.places, options), "understoodAmount is not deterministic",
        in.text);
  const bool evaluated = options.expression && pv::looksLikeAmountExpression(in.text);
  std::optional<Decimal> expected;
  if (evaluated) {
    expected = pv::parseAmount(in.text, in.marks, {std::nullopt, true, resolver});
  } else {
    expected = pv::parseAmount(in.text, in.marks);
    if (expected && options.refusesAmbiguity && pv::amountAmbiguity(in.text, in.marks, in.places)) {
      check(!line, "an ambiguous amount was understood", in.text);
      return;
    }
  }
  if (expected && options.absolute) expected = expected->abs();
  if (!in.marks) {
    check(!line, "understoodAmount answered without marks", in.text);
    return;
  }
  if (!options.refusesAmbiguity || !evaluated) {
    check(line.has_value() == expected.has_value(), "understoodAmount and parseAmount disagree", in.text);
  }
  if (!line) return;
  check(line->startsWith(QStringLiteral("= ")), "the understood line does not start with \"= \"", *line);
  check(expected.has_value(), "understoodAmount shows what parseAmount does not read", in.text);
  const int places = std::max(in.places.value_or(0), expected->scale());
  const QStringView number = QStringView(*line).mid(2);
  const bool negative = number.startsWith(u'-');
  check(negative == expected->isNegative(), "the understood line has the wrong sign", *line);
  if (!withinDigitLimit(number)) return;
  const std::optional<Decimal> shown = readGrouped(number.mid(negative ? 1 : 0), *in.marks, places);
  // The typed digits are never cut: the line shows the value exactly.
  check(shown.has_value() && *shown == expected->abs(), "the understood line does not show the amount", *line);
}

void checkResultText(const FuzzInput& in, pv::AmountFunctionResolver* resolver) {
  const NumberMarks marks = in.marksOrDefault();
  const pv::ExpressionResultOptions options{in.flag(kAbsolute), in.places, resolver};
  const std::optional<QString> result = pv::expressionResultText(in.text, marks, options);
  check(result == pv::expressionResultText(in.text, marks, options), "expressionResultText is not deterministic",
        in.text);
  const QString t = in.text.trimmed();
  const bool looks = pv::looksLikeAmountExpression(t);
  if (!looks && !(options.absolute && startsWithMinus(t))) {
    check(!result, "expressionResultText replaced text that is no calculation", in.text);
    return;
  }
  if (!result) return;
  std::optional<Decimal> expected;
  if (looks) {
    expected = pv::parseAmount(t, marks, {in.places, true, resolver});
  } else {
    QString plain = t;
    plain.replace(u'\u2212', u'-');
    expected = pv::parseAmount(plain, marks);
  }
  check(expected.has_value(), "expressionResultText gave a result that parseAmount does not", in.text);
  if (options.absolute) expected = expected->abs();
  check(*result == pv::amountEntryText(*expected, marks, in.places), "the result is not the entry text of the value",
        *result);
  if (withinDigitLimit(*result)) {
    const Decimal shown = in.places ? expected->rounded(*in.places) : *expected;
    check(pv::parseAmount(*result, marks) == shown, "the result text does not read back", *result);
  }
  // Leaving the field again keeps the result.
  check(!pv::expressionResultText(*result, marks, options), "the result text is replaced again", *result);
}

void checkQuery(const FuzzInput& in) {
  const NumberMarks marks = in.marksOrDefault();
  const std::optional<Decimal> value = pv::parseAmountQuery(in.text, marks);
  check(value == pv::parseAmountQuery(in.text, marks), "parseAmountQuery is not deterministic", in.text);
  // The amounts a register shows are found by what they show, except where
  // the apostrophe groups, which the search does not take out.
  // Searches are for magnitudes.
  if (!value || marks.group == u"'") return;
  const int places = in.places.value_or(2);
  const Decimal magnitude = value->abs();
  for (const QString& symbol : {QStringLiteral("$"), QStringLiteral("EUR")}) {
    const QString shown = pv::formatAmount(magnitude, places, marks, symbol);
    if (!withinDigitLimit(shown)) continue;
    const Decimal rounded = magnitude.rounded(places);
    check(pv::parseAmountQuery(shown, marks) == rounded, "a shown amount is not found by what it shows", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    pv::fuzz::FixedResolver fixed;
    pv::AmountFunctionResolver* resolver = in.flag(kResolver) ? &fixed : nullptr;
    checkParsing(in, resolver);
    checkUnderstood(in, resolver);
    checkResultText(in, resolver);
    checkQuery(in);
  });
  return 0;
}
