#include "core/crypto/password_bytes.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/crypto/unicode_assigned.h"

namespace pv {
namespace {

// White-space variants that a keyboard, a paste or another platform may
// produce in place of U+0020. All in the BMP.
constexpr std::array<char16_t, 16> kSpaces = {
    0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
    0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000,
};

// Invisible format characters. The zero-width non-joiner and joiner
// (U+200C, U+200D) are left out: some scripts need them to be typed right.
constexpr CodePointRange kInvisible[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200B},   {0x200E, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},
    {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool inRanges(std::span<const CodePointRange> ranges, char32_t cp) {
  const auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                   [](char32_t c, const CodePointRange& r) { return c < r.first; });
  return it != ranges.begin() && cp <= std::prev(it)->last;
}

bool isSpaceVariant(char32_t cp) {
  return std::find(kSpaces.begin(), kSpaces.end(), cp) != kSpaces.end();
}

// Calls f with every code point of the text; a surrogate pair is one code
// point, a lone surrogate is its own value.
template <class F>
bool anyCodePoint(const QString& text, F&& f) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = text[i].unicode();
    if (QChar::isHighSurrogate(cp) && i + 1 < n && text[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (f(cp)) return true;
  }
  return false;
}

qsizetype codePointCount(const QString& text) {
  qsizetype count = 0;
  anyCodePoint(text, [&](char32_t) {
    ++count;
    return false;
  });
  return count;
}

bool hasLoneSurrogate(const QString& text) {
  // anyCodePoint joins every valid pair, so any surrogate left is lone.
  return anyCodePoint(text, [](char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; });
}

QString normalizedPassword(const QString& text) {
  QString spaced = text;
  for (QChar& c : spaced) {
    if (isSpaceVariant(c.unicode())) c = QChar(u' ');
  }
  return spaced.normalized(QString::NormalizationForm_C);
}

}  // namespace

EmptyPasswordException::EmptyPasswordException()
    : Error("EmptyPasswordException: password must not be empty") {}

UnpairedSurrogatePasswordException::UnpairedSurrogatePasswordException()
    : Error(
          "UnpairedSurrogatePasswordException: password holds a lone UTF-16 surrogate (it has no "
          "UTF-8 encoding)") {}

PasswordTooLongException::PasswordTooLongException(qsizetype codePoints)
    : Error("PasswordTooLongException: " + std::to_string(codePoints) + " code points (max " +
            std::to_string(kMaxPasswordCodePoints) + ")"),
      codePoints_(codePoints) {}

QByteArray passwordBytes(const QString& password) {
  if (password.isEmpty()) throw EmptyPasswordException();
  if (hasLoneSurrogate(password)) throw UnpairedSurrogatePasswordException();
  const QString normalized = normalizedPassword(password);
  const qsizetype codePoints = codePointCount(normalized);
  if (codePoints > kMaxPasswordCodePoints) throw PasswordTooLongException(codePoints);
  return normalized.toUtf8();
}

qsizetype normalizedPasswordLength(const QString& password) {
  return codePointCount(normalizedPassword(password));
}

std::optional<PasswordSetTimeRefusal> passwordSetTimeRefusal(const QString& password) {
  const auto assigned = unicodeAssignedRanges();
  if (anyCodePoint(password, [&](char32_t cp) { return !inRanges(assigned, cp); })) {
    return PasswordSetTimeRefusal::unassignedCodePoint;
  }
  return std::nullopt;
}

bool passwordMightRoundTripDifferently(const QString& password) {
  const QString nfc = password.normalized(QString::NormalizationForm_C);
  if (nfc != password) return true;
  if (nfc.normalized(QString::NormalizationForm_KC) != nfc) return true;
  // QString::trimmed's notion of white space.
  if (!password.isEmpty() && (password.front().isSpace() || password.back().isSpace())) {
    return true;
  }
  return anyCodePoint(password, [](char32_t cp) {
    return isSpaceVariant(cp) || inRanges(kInvisible, cp) || cp < 0x20 ||
           (cp >= 0x7F && cp <= 0x9F);
  });
}

}  // namespace pv
