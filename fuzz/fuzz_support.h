// What every fuzz program shares: the input layout, checks that abort with a
// message (libFuzzer then keeps the input as a crash), and a function
// resolver with fixed answers. Header only; each program is one .cpp.
//
// Input layout: three header bytes, then the text.
//   byte 0, marks:  'c' commaPoint (. ,), 'p' pointComma (, .), 's' spaceComma
//                   (, U+00A0), 'a' apostrophePoint (. '), 'n' none; any other
//                   byte picks one of these five by its value.
//   byte 1, places: '0' to '9' those places, '-' none; any other byte picks
//                   0 to 14 or none by its value.
//   byte 2, flags:  the low four bits are the program's own flags; bit 0x10
//                   reads the text as raw UTF-16 code units (little endian, a
//                   last odd byte dropped) instead of UTF-8, so that unpaired
//                   surrogates reach the readers. '@' is no flag, 'A' flag 1,
//                   'B' flag 2, 'C' flags 1 and 2, and so on; 'P' is UTF-16.
// Missing header bytes read as 'c', '-' and '@'. So "p2@1.234,5" is the text
// 1.234,5 typed with decimal mark "," and group mark "." in a 2-place field.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <utility>

#include "core/amount_expression.h"
#include "core/amount_function.h"
#include "core/amount_parsing.h"
#include "core/decimal.h"
#include "core/money.h"

namespace pv::fuzz {

struct FuzzInput {
  std::optional<NumberMarks> marks;
  std::optional<int> places;
  unsigned flags = 0;  // the program's own four flags
  bool utf16 = false;
  QByteArray bytes;    // the text's bytes as given
  QString text;

  [[nodiscard]] bool flag(unsigned bit) const { return (flags & bit) != 0; }
  [[nodiscard]] NumberMarks marksOrDefault() const { return marks.value_or(NumberMarks{}); }
};

// The four conventions users can pick, in the order of the marks byte.
inline NumberMarks markPair(int index) {
  switch (index) {
    case 1:
      return {QStringLiteral(","), QStringLiteral(".")};
    case 2:
      return {QStringLiteral(","), QStringLiteral("\u00A0")};
    case 3:
      return {QStringLiteral("."), QStringLiteral("'")};
    default:
      return {};
  }
}

inline FuzzInput readFuzzInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in;
  const auto byte = [&](std::size_t i, std::uint8_t missing) { return i < size ? data[i] : missing; };

  const std::uint8_t m = byte(0, 'c');
  int markIndex = 0;
  switch (m) {
    case 'c': markIndex = 0; break;
    case 'p': markIndex = 1; break;
    case 's': markIndex = 2; break;
    case 'a': markIndex = 3; break;
    case 'n': markIndex = 4; break;
    default: markIndex = m % 5; break;
  }
  if (markIndex < 4) in.marks = markPair(markIndex);

  const std::uint8_t p = byte(1, '-');
  if (p >= '0' && p <= '9') {
    in.places = p - '0';
  } else if (p != '-' && p % 16 < 15) {
    in.places = p % 16;
  }

  const std::uint8_t f = byte(2, '@');
  in.flags = f & 0x0Fu;
  in.utf16 = (f & 0x10u) != 0;

  const std::size_t start = size < 3 ? size : 3;
  in.bytes = QByteArray(reinterpret_cast<const char*>(data + start), static_cast<qsizetype>(size - start));
  if (in.utf16) {
    const qsizetype units = in.bytes.size() / 2;
    in.text.resize(units);
    for (qsizetype i = 0; i < units; ++i) {
      const auto lo = static_cast<std::uint8_t>(in.bytes[2 * i]);
      const auto hi = static_cast<std::uint8_t>(in.bytes[2 * i + 1]);
      in.text[i] = QChar(static_cast<char16_t>(lo | (hi << 8)));
    }
  } else {
    in.text = QString::fromUtf8(in.bytes);
  }
  return in;
}

// The text with every code unit outside printable ASCII written as \uXXXX.
inline QByteArray shown(const QString& text) {
  QByteArray out;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 0x20 && u < 0x7F) {
      out += static_cast<char>(u);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(u));
      out += buf;
    }
  }
  return out;
}

[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n  %s\n", what, shown(detail).constData());
  std::abort();
}

inline void check(bool ok, const char* what, const QString& detail = {}) {
  if (!ok) fail(what, detail);
}

// Runs one input's checks; any exception is a failure, as the readers promise
// not to throw on any text.
template <class F>
void guarded(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const std::exception& e) {
    fail("threw", QString::fromUtf8(e.what()));
  } catch (...) {
    fail("threw something that is no std::exception");
  }
}

// Answers by the account name: empty is unknownAccount; a first character '?'
// is ambiguousAccountName, '$' otherCurrency, '!' badDate, '~' no answer;
// any other name gets a value made from its length, the day and the date, so
// that equal calls give equal values. A day outside 1 to 31 is a failure.
class FixedResolver final : public AmountFunctionResolver {
 public:
  FunctionAnswer interest(const QString& account) override {
    if (auto f = faultFor(account, std::nullopt)) return *f;
    return FunctionValue{Decimal::fromUnscaled(signOf(account) * (account.size() * 100 + 7), 2)};
  }

  FunctionAnswer balance(const QString& account, const std::optional<QString>& date,
                         std::optional<int> day) override {
    check(!day || (*day >= 1 && *day <= 31), "a day outside 1 to 31 reached the resolver", account);
    check(!(day && date), "a balance with both a day and a date reached the resolver", account);
    if (auto f = faultFor(account, date)) return *f;
    const qsizetype dateLength = date ? date->size() : 0;
    return FunctionValue{
        Decimal::fromUnscaled(signOf(account) * (account.size() * 1000 + day.value_or(0) * 10 + dateLength), 1)};
  }

 private:
  static std::int64_t signOf(const QString& account) { return account.startsWith(u'-') ? -1 : 1; }

  static std::optional<FunctionFault> faultFor(const QString& account, const std::optional<QString>& date) {
    if (account.isEmpty()) return FunctionFault{AmountExpressionFault::unknownAccount, account};
    switch (account[0].unicode()) {
      case u'?':
        return FunctionFault{AmountExpressionFault::ambiguousAccountName, account};
      case u'$':
        return FunctionFault{AmountExpressionFault::otherCurrency, account};
      case u'!':
        return FunctionFault{AmountExpressionFault::badDate, date.value_or(account)};
      case u'~':
        return FunctionFault{AmountExpressionFault::notCalculable, std::nullopt};
      default:
        return std::nullopt;
    }
  }
};

// Number tokens of a formula read as an amount field reads them (the token
// in the marks, the field's places for the two-readings check), through the
// public typed-amount functions.
class TypedReader final : public AmountTokenReader {
 public:
  TypedReader(NumberMarks marks, std::optional<int> places) : marks_(std::move(marks)), places_(places) {}
  [[nodiscard]] std::optional<Decimal> read(QStringView token) const override {
    return parseAmount(token.toString(), marks_);
  }
  [[nodiscard]] std::optional<AmountAmbiguity> ambiguity(QStringView token) const override {
    return amountAmbiguity(token.toString(), marks_, places_);
  }

 private:
  NumberMarks marks_;
  std::optional<int> places_;
};

// ASCII digits in the text: Decimal::parse refuses more than kMaxDigits.
inline qsizetype digitCount(QStringView text) {
  qsizetype n = 0;
  for (const QChar c : text) n += (c >= u'0' && c <= u'9') ? 1 : 0;
  return n;
}

inline bool withinDigitLimit(QStringView text) { return digitCount(text) <= Decimal::kMaxDigits; }

inline QString shownValue(const std::optional<Decimal>& value) {
  return value ? value->toString() : QStringLiteral("none");
}

}  // namespace pv::fuzz
