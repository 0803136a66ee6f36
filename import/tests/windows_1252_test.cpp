#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "import/legacy/windows_1252.h"

namespace pv {
namespace {

QByteArray bytes(std::initializer_list<unsigned char> list) {
  QByteArray out;
  for (const unsigned char b : list) out.append(static_cast<char>(b));
  return out;
}

struct DecodeCase {
  const char* what;
  QByteArray input;
  QString text;
};

TEST(DecodeLegacyText, StrictUtf8ElseWindows1252ThenOneMarkDropped) {
  const DecodeCase cases[] = {
      {"empty", {}, {}},
      {"plain UTF-8", QByteArray("caf\xC3\xA9 \xE2\x82\xAC"), QStringLiteral(u"caf\u00E9 \u20AC")},
      {"not UTF-8: all four bytes as Windows-1252", bytes({0x63, 0x61, 0x66, 0xE9}), QStringLiteral(u"caf\u00E9")},
      // One stray byte sends the whole file to the code page, so the two
      // UTF-8 bytes of U+00E9 become two characters.
      {"UTF-8 with a stray 0x92", bytes({0xC3, 0xA9, 0x92, 0x73}), QStringLiteral(u"\u00C3\u00A9\u2019s")},
      {"mark then A", bytes({0xEF, 0xBB, 0xBF, 0x41}), QStringLiteral("A")},
      {"only the first of two marks", bytes({0xEF, 0xBB, 0xBF, 0xEF, 0xBB, 0xBF, 0x41}),
       QStringLiteral(u"\uFEFFA")},
      {"a mark in the code-page fallback stays", bytes({0xEF, 0xBB, 0xBF, 0x41, 0xFF}),
       QStringLiteral(u"\u00EF\u00BB\u00BFA\u00FF")},
      {"a sequence cut off at the end", bytes({0x41, 0xC3}), QStringLiteral(u"A\u00C3")},
      {"an overlong form", bytes({0xC0, 0x80}), QStringLiteral(u"\u00C0\u20AC")},
      {"an encoded surrogate", bytes({0xED, 0xA0, 0x80}), QStringLiteral(u"\u00ED\u00A0\u20AC")},
      {"past U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), QStringLiteral(u"\u00F4\u0090\u20AC\u20AC")},
      {"a noncharacter is still UTF-8", bytes({0xEF, 0xBF, 0xBF}), QStringLiteral(u"\uFFFF")},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decodeLegacyText(c.input), c.text);
  }
}

TEST(Windows1252, DecodesTheAssignedAndUnassignedHighControls) {
  EXPECT_EQ(decodeWindows1252(bytes({0x80})), QStringLiteral(u"\u20AC"));
  EXPECT_EQ(decodeWindows1252(bytes({0x81})), QStringLiteral(u"\u0081"));
  EXPECT_EQ(decodeWindows1252(bytes({0x9F, 0xA0, 0xFF, 0x00})), QStringLiteral(u"\u0178\u00A0\u00FF") + QChar(0));
  EXPECT_EQ(AnsiCodePage::decode(bytes({0x8A, 0x9E})), QStringLiteral(u"\u0160\u017E"));
  EXPECT_STREQ(AnsiCodePage::name, "windows-1252");
}

struct EncodeCase {
  const char* what;
  QString text;
  QByteArray bytes;
};

TEST(Windows1252, EncodesOneBytePerCodePoint) {
  const EncodeCase cases[] = {
      {"euro sign", QStringLiteral(u"\u20AC"), bytes({0x80})},
      {"an unassigned control keeps its byte", QStringLiteral(u"\u0081"), bytes({0x81})},
      {"a control whose byte is taken", QStringLiteral(u"\u0080"), bytes({0x3F})},
      {"y with diaeresis", QStringLiteral(u"\u00FF"), bytes({0xFF})},
      {"outside the code page", QStringLiteral(u"\u0100"), bytes({0x3F})},
      {"a surrogate pair is one code point", QStringLiteral(u"a\U0001F600b"), bytes({0x61, 0x3F, 0x62})},
      {"lone surrogates", QString(QChar(0xDC00)) + u'x' + QChar(0xD800), QByteArray("?x?")},
      {"empty", QString(), QByteArray()},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encodeWindows1252(c.text), c.bytes);
  }
}

TEST(Windows1252, EveryByteComesBackThroughDecodeAndEncode) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
  const QString text = decodeWindows1252(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(encodeWindows1252(text), all);
  EXPECT_EQ(AnsiCodePage::encode(text), all);
}

}  // namespace
}  // namespace pv
