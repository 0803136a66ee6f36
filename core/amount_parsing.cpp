#include "core/amount_parsing.h"

#include "core/amount_expression.h"
#include "core/internal/amount_reading.h"
#include "core/world_currencies.h"

namespace pv {

namespace {

constexpr char16_t kMinusSign = u'\u2212';

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

qsizetype signLength(QStringView s) { return !s.isEmpty() && (s[0] == u'+' || s[0] == u'-') ? 1 : 0; }

qsizetype digitsFrom(QStringView s, qsizetype i) {
  qsizetype j = i;
  while (j < s.size() && isDigit(s[j])) ++j;
  return j - i;
}

// Matches [1-9]\d{0,2}(?:SEP\d{3})* at i: the end of the match and the number
// of groups, or -1 without a leading digit 1-9. Greedy is exact here, as the
// separator is never a digit.
template <class IsSep>
qsizetype matchGroups(QStringView s, qsizetype i, IsSep isSep, int& groups) {
  groups = 0;
  if (i >= s.size() || s[i] < u'1' || s[i] > u'9') return -1;
  qsizetype j = i + std::min<qsizetype>(digitsFrom(s, i), 3);
  while (j + 3 < s.size() && isSep(s[j]) && digitsFrom(s, j + 1) >= 3) {
    j += 4;
    ++groups;
  }
  return j;
}

// ^[-+]?[1-9]\d{0,2}(?:SEP\d{3})+$, or with exactly one group when `oneGroup`.
bool isGrouped(QStringView s, QChar sep, bool oneGroup = false) {
  int groups = 0;
  const qsizetype end = matchGroups(s, signLength(s), [sep](QChar c) { return c == sep; }, groups);
  return end == s.size() && (oneGroup ? groups == 1 : groups >= 1);
}

// ,\d{1,2}$
bool endsInCommaAndOneOrTwoDigits(QStringView s) {
  const qsizetype n = s.size();
  qsizetype tail = 0;
  while (tail < 3 && tail < n && isDigit(s[n - 1 - tail])) ++tail;
  return tail >= 1 && tail <= 2 && n > tail && s[n - 1 - tail] == u',';
}

// ^[-+]?\d*,\d{3,}$
bool isCommaFraction(QStringView s) {
  qsizetype i = signLength(s);
  i += digitsFrom(s, i);
  if (i >= s.size() || s[i] != u',') return false;
  const qsizetype fraction = digitsFrom(s, i + 1);
  return fraction >= 3 && i + 1 + fraction == s.size();
}

bool isGroupSpace(QChar c) { return c == u' ' || c == u'\u00A0' || c == u'\u2009' || c == u'\u202F'; }

// ^[+-]?[1-9]\d{0,2}(?:SPACE\d{3})+(?:[.,]\d+)?$
bool isSpaceGrouped(QStringView s) {
  int groups = 0;
  const qsizetype end = matchGroups(s, signLength(s), isGroupSpace, groups);
  if (end < 0 || groups < 1) return false;
  if (end == s.size()) return true;
  if (s[end] != u'.' && s[end] != u',') return false;
  const qsizetype fraction = digitsFrom(s, end + 1);
  return fraction >= 1 && end + 1 + fraction == s.size();
}

// Both marks present: the later one is the decimal mark.
QString withLaterMarkAsDecimal(QString t) {
  if (t.lastIndexOf(u'.') < t.lastIndexOf(u',')) {
    t.remove(u'.');
    t.replace(u',', u'.');
  } else {
    t.remove(u',');
  }
  return t;
}

QString sanitizePointDecimal(QString t) {
  const bool comma = t.contains(u',');
  if (comma && t.contains(u'.')) return withLaterMarkAsDecimal(std::move(t));
  if (comma) {
    if (endsInCommaAndOneOrTwoDigits(t)) {
      t.replace(u',', u'.');
    } else {
      t.remove(u',');
    }
  }
  return t;
}

QString sanitizePointStrict(QString t) {
  // 0,125 or 1234,567: a comma before three or more digits that cannot be a
  // thousands group is the decimal mark typed by habit.
  if (!t.contains(u'.') && t.count(u',') == 1 && isCommaFraction(t) && !isGrouped(t, u',', true)) {
    t.replace(u',', u'.');
    return t;
  }
  return sanitizePointDecimal(std::move(t));
}

QString sanitizeCommaDecimal(QString t) {
  const bool comma = t.contains(u',');
  const bool point = t.contains(u'.');
  if (comma && point) return withLaterMarkAsDecimal(std::move(t));
  if (comma) {
    if (t.count(u',') == 1) {
      t.replace(u',', u'.');
    } else if (isGrouped(t, u',')) {
      t.remove(u',');
    }
  } else if (point && isGrouped(t, u'.')) {
    t.remove(u'.');
  }
  return t;
}

std::optional<Decimal> valueOf(const AmountExpressionResult& result) {
  if (const auto* value = std::get_if<Decimal>(&result)) return *value;
  return std::nullopt;
}

bool startsWithMinus(const QString& t) { return t.startsWith(u'-') || t.startsWith(QChar(kMinusSign)); }

}  // namespace

QString sanitizeAmountText(const QString& text, const std::optional<NumberMarks>& marks) {
  if (!marks) return sanitizePointDecimal(text);
  if (marks->decimal == u",") return sanitizeCommaDecimal(text);
  return sanitizePointStrict(text);
}

std::optional<Decimal> FieldTokenReader::read(QStringView token) const {
  return Decimal::parse(sanitizeAmountText(token.toString(), marks_));
}

std::optional<AmountAmbiguity> FieldTokenReader::ambiguity(QStringView token) const {
  return amountAmbiguity(token.toString(), marks_, places_);
}

AmountExpressionResult evaluateTypedAmount(const QString& text, const NumberMarks& marks,
                                           std::optional<int> readerPlaces, std::optional<int> roundingPlaces,
                                           AmountFunctionResolver* functions, bool refusesAmbiguity) {
  const FieldTokenReader reader(marks, readerPlaces);
  return evaluateAmountExpression(text, reader, marks.decimal != u",", roundingPlaces, functions, refusesAmbiguity);
}

std::optional<Decimal> parseAmount(const QString& text, const std::optional<NumberMarks>& marks,
                                   const AmountParseOptions& options) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (options.expression && looksLikeAmountExpression(t)) {
    if (!marks) return std::nullopt;
    return valueOf(
        evaluateTypedAmount(t, *marks, options.decimalPlaces, options.decimalPlaces, options.functions, false));
  }
  return Decimal::parse(sanitizeAmountText(t, marks));
}

std::optional<AmountAmbiguity> amountAmbiguity(const QString& text, const std::optional<NumberMarks>& marks,
                                               std::optional<int> places) {
  if (!marks || (places && *places <= 2)) return std::nullopt;
  QChar suspect;
  if (marks->decimal == u",") {
    suspect = u'.';
  } else if (marks->group == u"'") {
    suspect = u',';
  } else {
    return std::nullopt;
  }
  const QString t = text.trimmed();
  if (!isGrouped(t, suspect, true)) return std::nullopt;
  const qsizetype at = t.indexOf(suspect);
  QString decimalReading = t;
  decimalReading.replace(at, 1, marks->decimal);
  QString wholeReading = t;
  wholeReading.remove(at, 1);
  return AmountAmbiguity{t, std::move(decimalReading), std::move(wholeReading)};
}

std::optional<QString> understoodAmount(const QString& text, const std::optional<NumberMarks>& marks,
                                        std::optional<int> decimalPlaces, const UnderstoodAmountOptions& options) {
  const QString t = text.trimmed();
  if (!marks || t.isEmpty()) return std::nullopt;
  std::optional<Decimal> value;
  if (options.expression && looksLikeAmountExpression(t)) {
    // Rounded to 10 places, not the field's: the line shows what the
    // calculation comes to, and leaving the field rounds it.
    value = valueOf(
        evaluateTypedAmount(t, *marks, decimalPlaces, std::nullopt, options.functions, options.refusesAmbiguity));
    if (!value) return std::nullopt;
    if (options.absolute) value = value->abs();
  } else {
    value = Decimal::parse(sanitizeAmountText(t, marks));
    if (!value) return std::nullopt;
    if (options.absolute) value = value->abs();
    if (options.refusesAmbiguity && amountAmbiguity(t, marks, decimalPlaces)) return std::nullopt;
  }
  const int places = std::max(decimalPlaces.value_or(0), value->scale());
  return QStringLiteral("= ") + formatAmount(*value, places, *marks, QString());
}

std::optional<QString> expressionResultText(const QString& text, const NumberMarks& marks,
                                            const ExpressionResultOptions& options) {
  const QString t = text.trimmed();
  const bool expression = looksLikeAmountExpression(t);
  const bool typedNegative = options.absolute && !expression && startsWithMinus(t);
  if (!expression && !typedNegative) return std::nullopt;
  std::optional<Decimal> value;
  if (expression) {
    value = valueOf(
        evaluateTypedAmount(t, marks, options.decimalPlaces, options.decimalPlaces, options.functions, true));
  } else {
    QString plain = t;
    plain.replace(QChar(kMinusSign), u'-');
    value = Decimal::parse(sanitizeAmountText(plain, marks));
  }
  if (!value) return std::nullopt;
  if (options.absolute) value = value->abs();
  return amountEntryText(*value, marks, options.decimalPlaces);
}

std::optional<Decimal> parseAmountQuery(const QString& text, const NumberMarks& marks) {
  if (marks.decimal != u",") {
    QString t = text;
    t.remove(u',');
    return Decimal::parse(stripCurrencyMarks(t));
  }
  QString t = dropCurrencySigns(text);
  if (isSpaceGrouped(t)) t.removeIf(isGroupSpace);
  return Decimal::parse(sanitizeCommaDecimal(std::move(t)));
}

bool looksLikeAmountExpression(const QString& text) {
  const QString t = text.trimmed();
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == u'+' || c == u'*' || c == u'/' || c == u'(' || c == u')') return true;
    if (i > 0 && (c == u'-' || c == kMinusSign)) return true;
  }
  return false;
}

}  // namespace pv
