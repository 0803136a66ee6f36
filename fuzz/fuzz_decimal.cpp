// Decimal text: Decimal::parse of any text, its round trip through the
// plain text, and the arithmetic and comparisons of what it reads.
// The places byte sets the places of toFixed, rounded and truncated; no flags.
// A text with a space is also read as two numbers, split at the first space.
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/decimal.h"
#include "core/rational.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::Decimal;
using pv::Rational;
using pv::fuzz::check;

// The plain-text promises of toString: no exponent, no trailing fractional
// zeros, "0." before a fraction below one, and scale() fraction digits.
void checkPlainText(const Decimal& x) {
  const QString text = x.toString();
  check(QString::fromStdString(x.toStdString()) == text, "toStdString differs from toString", text);
  check(!text.contains(u'e') && !text.contains(u'E') && !text.contains(u'+'), "exponent in plain text", text);
  const qsizetype point = text.indexOf(u'.');
  const qsizetype fraction = point < 0 ? 0 : text.size() - point - 1;
  check(fraction == x.scale(), "scale() is not the number of fraction digits", text);
  if (point >= 0) {
    check(!text.endsWith(u'0') && fraction > 0, "trailing fractional zero or bare point", text);
    check(point > (text.startsWith(u'-') ? 1 : 0), "no digit before the point", text);
  }
  check(x.isNegative() == text.startsWith(u'-'), "sign and text disagree", text);
  check(x.isZero() == (text == u"0"), "zero and text disagree", text);

  // Every value that parse gives must read back from its own text: it is
  // how amounts are stored.
  const std::optional<Decimal> back = Decimal::parse(QStringView(text));
  check(back.has_value() && *back == x, "toString does not parse back", text);
  check(back->hash() == x.hash() && back->scale() == x.scale(), "equal values hash or scale differently", text);
}

void checkRounding(const Decimal& x, int places) {
  const Decimal r = x.rounded(places);
  const Decimal t = x.truncated(places);
  check(r.scale() <= places && t.scale() <= places, "rounded or truncated keeps too many places", x.toString());
  check(t.abs() <= x.abs(), "truncation grew the magnitude", x.toString());
  check(t.signum() == 0 || t.signum() == x.signum(), "truncation changed the sign", x.toString());
  // |x - r| <= half a unit of the last place: 2 * |x - r| * 10^places <= 1.
  const Decimal unit = Decimal::fromUnscaled(1, places);
  check((x - r).abs() * Decimal(2) <= unit, "rounding moved by more than half a unit", x.toString());
  check((x - t).abs() < unit, "truncation moved by a whole unit", x.toString());
  const QString fixed = x.toFixed(places);
  const qsizetype point = fixed.indexOf(u'.');
  check(places == 0 ? point < 0 : fixed.size() - point - 1 == places, "toFixed has the wrong places", fixed);
  if (pv::fuzz::withinDigitLimit(fixed)) {
    const std::optional<Decimal> back = Decimal::parse(QStringView(fixed));
    check(back.has_value() && *back == r, "toFixed does not read back as rounded", fixed);
  }
}

void checkConversions(const Decimal& x) {
  const double d = x.toDouble();
  check(!std::isnan(d), "toDouble gave NaN", x.toString());
  check(d == 0.0 || (d < 0) == x.isNegative(), "toDouble changed the sign", x.toString());
  if (std::isfinite(d)) {
    const std::optional<Decimal> exact = Decimal::fromDoubleExact(d);
    check(exact.has_value() && exact->toDouble() == d, "fromDoubleExact does not give the double back",
          x.toString());
  }
  const Decimal whole = x.truncated(0);
  const std::optional<std::int64_t> i = x.toInt64();
  const bool fits = whole >= Decimal(std::numeric_limits<std::int64_t>::min()) &&
                    whole <= Decimal(std::numeric_limits<std::int64_t>::max());
  check(i.has_value() == fits, "toInt64 disagrees with the range", x.toString());
  if (i) check(Decimal(*i) == whole, "toInt64 is not the whole part", x.toString());
}

void checkPair(const Decimal& a, const Decimal& b) {
  const QString shown = a.toString() + u' ' + b.toString();
  check(a + b == b + a && a * b == b * a, "addition or multiplication does not commute", shown);
  check((a + b) - b == a, "(a + b) - b is not a", shown);
  check(a - a == Decimal() && a + (-a) == Decimal(), "a - a is not zero", shown);
  const auto order = a <=> b;
  check(order == ((a - b).signum() <=> 0), "comparison disagrees with the difference", shown);
  check(order == (Rational(a) <=> Rational(b)), "comparison disagrees with the fractions", shown);
  check((a == b) == (order == 0), "equality disagrees with the order", shown);
  check(a != b || a.hash() == b.hash(), "equal values hash differently", shown);
  if (!b.isZero()) {
    const Rational q = a / b;
    check(q * Rational(b) == Rational(a), "(a / b) * b is not a", shown);
    // |rounded - q| <= half a unit of the sixth place.
    const Rational off = (Rational(q.rounded(6)) - q) * Rational(Decimal(2'000'000));
    check(off <= Rational(1) && off >= Rational(-1), "the quotient's rounding is off", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const std::optional<Decimal> x = Decimal::parse(QStringView(in.text));
    check(x == Decimal::parse(QStringView(in.text)), "parse is not deterministic", in.text);
    if (!in.utf16) {
      // Bytes that are no ASCII digit are no digit in UTF-16 either.
      const std::optional<Decimal> fromBytes = Decimal::parse(std::string_view(in.bytes.constData(),
                                                                               static_cast<std::size_t>(in.bytes.size())));
      check(fromBytes == x, "the byte and the UTF-16 readers disagree", in.text);
    }
    const qsizetype exponent = in.text.indexOf(u'e', 0, Qt::CaseInsensitive);
    check(!x || pv::fuzz::digitCount(QStringView(in.text).left(exponent)) <= Decimal::kMaxDigits,
          "more than kMaxDigits digits read", in.text);
    if (x) {
      checkPlainText(*x);
      checkRounding(*x, in.places.value_or(2));
      checkConversions(*x);
    }
    const qsizetype space = in.text.indexOf(u' ');
    if (space >= 0) {
      const std::optional<Decimal> a = Decimal::parse(QStringView(in.text).left(space));
      const std::optional<Decimal> b = Decimal::parse(QStringView(in.text).mid(space + 1));
      if (a && b) checkPair(*a, *b);
    }
  });
  return 0;
}
