#include "core/crypto/password_bytes.h"

#include <gtest/gtest.h>

#include "core/crypto/unicode_assigned.h"

namespace pv {
namespace {

QString fromUcs4(std::initializer_list<char32_t> codePoints) {
  QString text;
  for (char32_t cp : codePoints) text += QString::fromUcs4(&cp, 1);
  return text;
}

QString repeated(const QString& unit, int times) {
  QString text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(PasswordBytes, NormalisesSpacesAndComposition) {
  struct Case {
    const char* what;
    QString password;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"one space", QStringLiteral(" "), QByteArray(" ")},
      {"no-break space", fromUcs4({0x00A0}), QByteArray(" ")},
      {"ideographic and narrow spaces", fromUcs4({'a', 0x3000, 'b', 0x202F}), QByteArray("a b ")},
      {"decomposed e acute", fromUcs4({'e', 0x0301}), QByteArray("\xc3\xa9")},
      {"precomposed e acute", fromUcs4({0x00E9}), QByteArray("\xc3\xa9")},
      {"no compatibility folding", fromUcs4({0xFF21}), QByteArray("\xef\xbc\xa1")},
      {"surrogate pair", fromUcs4({0x1F600}), QByteArray("\xf0\x9f\x98\x80")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(passwordBytes(c.password), c.bytes);
  }
}

TEST(PasswordBytes, CountsCodePointsAfterNormalisation) {
  const QString emoji = fromUcs4({0x1F600});
  EXPECT_EQ(passwordBytes(repeated(emoji, 1024)).size(), 4096);
  EXPECT_EQ(normalizedPasswordLength(repeated(emoji, 1025)), 1025);
  try {
    (void)passwordBytes(repeated(emoji, 1025));
    ADD_FAILURE() << "no refusal";
  } catch (const PasswordTooLongException& e) {
    EXPECT_STREQ(e.what(), "PasswordTooLongException: 1025 code points (max 1024)");
    EXPECT_EQ(e.codePoints(), 1025);
  }
  // 1024 decomposed letters compose to 1024 code points: accepted.
  EXPECT_NO_THROW((void)passwordBytes(repeated(fromUcs4({'e', 0x0301}), 1024)));
  // U+0958 is excluded from composition and decomposes to two code points.
  EXPECT_EQ(normalizedPasswordLength(repeated(fromUcs4({0x0958}), 600)), 1200);
  EXPECT_THROW((void)passwordBytes(repeated(fromUcs4({0x0958}), 600)), PasswordTooLongException);
}

TEST(PasswordBytes, RefusalsCarryTheirTexts) {
  try {
    (void)passwordBytes(QString());
    ADD_FAILURE() << "no refusal";
  } catch (const EmptyPasswordException& e) {
    EXPECT_STREQ(e.what(), "EmptyPasswordException: password must not be empty");
  }
  const QChar high(char16_t{0xD800});
  const QChar low(char16_t{0xDE00});
  for (const QString& lone :
       {QString(high), QStringLiteral("ab") + high, QString(low) + QStringLiteral("x"),
        QString(low) + high, QString(high) + QStringLiteral("x") + low}) {
    SCOPED_TRACE(lone.size());
    try {
      (void)passwordBytes(lone);
      ADD_FAILURE() << "no refusal";
    } catch (const UnpairedSurrogatePasswordException& e) {
      EXPECT_STREQ(e.what(),
                   "UnpairedSurrogatePasswordException: password holds a lone UTF-16 surrogate "
                   "(it has no UTF-8 encoding)");
    }
  }
  EXPECT_NO_THROW((void)passwordBytes(QString(QChar(char16_t{0xD83D})) + low));
}

TEST(NormalizedPasswordLength, NeverThrows) {
  EXPECT_EQ(normalizedPasswordLength(QString()), 0);
  EXPECT_EQ(normalizedPasswordLength(QString(QChar(char16_t{0xD800}))), 1);
  EXPECT_EQ(normalizedPasswordLength(fromUcs4({'e', 0x0301, 0x00A0})), 2);
}

TEST(UnicodeAssignedRanges, IsTheUnicode17Table) {
  const auto ranges = unicodeAssignedRanges();
  ASSERT_EQ(ranges.size(), 735u);
  const CodePointRange head[] = {{0, 887},   {890, 895}, {900, 906},
                                 {908, 908}, {910, 929}, {931, 1327}};
  for (std::size_t i = 0; i < std::size(head); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ranges[i].first, head[i].first);
    EXPECT_EQ(ranges[i].last, head[i].last);
  }
  EXPECT_EQ(ranges[733].first, 0xF0000u);
  EXPECT_EQ(ranges[733].last, 0xFFFFDu);
  EXPECT_EQ(ranges[734].first, 0x100000u);
  EXPECT_EQ(ranges[734].last, 0x10FFFDu);
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    ASSERT_LE(ranges[i - 1].first, ranges[i - 1].last) << i;
    ASSERT_LT(ranges[i - 1].last + 1, ranges[i].first) << i;
  }
}

TEST(PasswordSetTimeRefusal, RefusesCodePointsUnassignedInUnicode17) {
  const auto refused = PasswordSetTimeRefusal::unassignedCodePoint;
  struct Case {
    const char* what;
    QString password;
    std::optional<PasswordSetTimeRefusal> expected;
  };
  const Case cases[] = {
      {"plain", QStringLiteral("correct horse"), std::nullopt},
      {"U+0378", fromUcs4({'a', 0x0378}), refused},
      {"private use U+E000", fromUcs4({0xE000}), std::nullopt},
      {"control U+0007", fromUcs4({0x0007}), std::nullopt},
      {"lone surrogate", QString(QChar(char16_t{0xDC00})), std::nullopt},
      {"noncharacter U+FFFF", fromUcs4({0xFFFF}), refused},
      {"U+10FFFF", fromUcs4({0x10FFFF}), refused},
      {"emoji U+1F600", fromUcs4({0x1F600}), std::nullopt},
      {"plane 2 ideograph U+20000", fromUcs4({0x20000}), std::nullopt},
      {"unassigned U+2FFFF", fromUcs4({0x2FFFF}), refused},
      {"last of a range U+052F", fromUcs4({0x052F}), std::nullopt},
      {"first after a range U+0530", fromUcs4({0x0530}), refused},
      {"empty", QString(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(passwordSetTimeRefusal(c.password), c.expected);
  }
}

TEST(PasswordMightRoundTripDifferently, FlagsWhatTypingAgainCouldChange) {
  struct Case {
    const char* what;
    QString password;
    bool expected;
  };
  const Case cases[] = {
      {"plain", QStringLiteral("correct horse battery"), false},
      {"empty", QString(), false},
      {"precomposed e acute", fromUcs4({0x00E9}), false},
      {"decomposed e acute", fromUcs4({'e', 0x0301}), true},
      {"full-width A", fromUcs4({'x', 0xFF21}), true},
      {"ligature fi", fromUcs4({0xFB01}), true},
      {"trailing space", QStringLiteral("secret "), true},
      {"leading tab", QStringLiteral("\tsecret"), true},
      {"inner no-break space", fromUcs4({'a', 0x00A0, 'b'}), true},
      {"inner ideographic space", fromUcs4({'a', 0x3000, 'b'}), true},
      {"zero-width space", fromUcs4({'a', 0x200B, 'b'}), true},
      {"left-to-right mark", fromUcs4({'a', 0x200E, 'b'}), true},
      {"tag character", fromUcs4({'a', 0xE0041}), true},
      {"musical format U+1D173", fromUcs4({'a', 0x1D173}), true},
      {"zero-width joiner", fromUcs4({'a', 0x200D, 'b'}), false},
      {"zero-width non-joiner", fromUcs4({'a', 0x200C, 'b'}), false},
      {"inner tab", QStringLiteral("a\tb"), true},
      {"DEL", fromUcs4({'a', 0x7F, 'b'}), true},
      {"C1 control U+0085", fromUcs4({'a', 0x85, 'b'}), true},
      {"U+00A1 after the C1 block", fromUcs4({'a', 0xA1, 'b'}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(passwordMightRoundTripDifferently(c.password), c.expected);
  }
}

}  // namespace
}  // namespace pv
