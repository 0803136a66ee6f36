#include "core/money.h"

namespace pv {

namespace {

// Inserts the group mark before every third digit from the right.
QString groupThousands(QStringView digits, const QString& groupMark) {
  const qsizetype length = digits.size();
  if (length <= 3 || groupMark.isEmpty()) return digits.toString();
  QString out;
  out.reserve(length + (length / 3) * groupMark.size());
  for (qsizetype i = 0; i < length; ++i) {
    if (i > 0 && (length - i) % 3 == 0) out += groupMark;
    out += digits[i];
  }
  return out;
}

bool endsWithLetter(const QString& text) {
  if (text.isEmpty()) return false;
  const qsizetype last = text.size() - 1;
  const QChar c = text[last];
  if (c.isLowSurrogate() && last > 0 && text[last - 1].isHighSurrogate()) {
    return QChar::isLetter(QChar::surrogateToUcs4(text[last - 1], c));
  }
  return c.isLetter();
}

bool holdsNonZeroDigit(const QString& text) {
  for (const QChar c : text) {
    if (c >= u'1' && c <= u'9') return true;
  }
  return false;
}

}  // namespace

QString formatAmount(const Decimal& amount, int decimalPlaces, const NumberMarks& marks,
                     const QString& symbol) {
  const QString fixed = amount.abs().toFixed(decimalPlaces);
  const bool negative = amount.isNegative() && holdsNonZeroDigit(fixed);
  const qsizetype point = fixed.indexOf(u'.');
  const QStringView integerPart = point < 0 ? QStringView(fixed) : QStringView(fixed).left(point);
  const QStringView fractionPart = point < 0 ? QStringView() : QStringView(fixed).mid(point + 1);

  QString out;
  out.reserve(fixed.size() + symbol.size() + 8);
  if (negative) out += u'-';
  out += symbol;
  if (endsWithLetter(symbol)) out += u' ';
  out += groupThousands(integerPart, marks.group);
  if (!fractionPart.isEmpty()) {
    out += marks.decimal;
    out += fractionPart;
  }
  return out;
}

QString amountEntryText(const Decimal& amount, const NumberMarks& marks,
                        std::optional<int> decimalPlaces) {
  const QString plain = decimalPlaces ? amount.toFixed(*decimalPlaces) : amount.toString();
  return withDecimalMark(plain, marks);
}

QString withDecimalMark(const QString& text, const NumberMarks& marks) {
  if (marks.decimal == u".") return text;
  const qsizetype point = text.indexOf(u'.');
  if (point < 0) return text;
  QString out = text;
  out.replace(point, 1, marks.decimal);
  return out;
}

QString groupedInt(std::int64_t value, const NumberMarks& marks) {
  const std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const QString digits = QString::number(magnitude);
  const QString grouped = groupThousands(digits, marks.group);
  return value < 0 ? u'-' + grouped : grouped;
}

}  // namespace pv
