#include "core/crypto/recovery_code.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

QByteArray hexBytes(const char* hex) { return QByteArray::fromHex(hex); }

TEST(RecoveryCode, EncodesBitsWithTheCheckCharacterInGroups) {
  struct Case {
    const char* bytes;
    const char* text;
  };
  const Case cases[] = {
      {"0102030405060708090a0b0c0d0e0f", "04106-1050R-3GG28-A1C60-T3GFF"},
      {"000000000000000000000000000000", "00000-00000-00000-00000-00000"},
      {"ffffffffffffffffffffffffffffff", "ZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZ8"},
      {"5a", "B8K"},
      {"0102", "04105"},
      {"", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const QByteArray bytes = hexBytes(c.bytes);
    EXPECT_EQ(encodeRecoveryCode(bytes), QString::fromLatin1(c.text));
    EXPECT_EQ(decodeRecoveryCode(QString::fromLatin1(c.text), bytes.size()), std::optional(bytes));
  }
}

TEST(RecoveryCode, DecodingIgnoresCaseAndSeparatorsAndRefusesBadCodes) {
  const QByteArray bytes = hexBytes("0102030405060708090a0b0c0d0e0f");
  struct Case {
    const char* what;
    QString text;
    bool accepted;
  };
  const Case cases[] = {
      {"as written", QStringLiteral("04106-1050R-3GG28-A1C60-T3GFF"), true},
      {"lower case", QStringLiteral("04106-1050r-3gg28-a1c60-t3gff"), true},
      {"no separators", QStringLiteral("041061050R3GG28A1C60T3GFF"), true},
      {"spaces, dots and other marks", QStringLiteral(" 04106 1050R.3GG28/A1C60_T3GFF\n"), true},
      {"non-ASCII characters are dropped", QStringLiteral("04106\u20141050R\u00a03GG28-A1C60-T3GFF\u00e9"), true},
      {"wrong check character", QStringLiteral("04106-1050R-3GG28-A1C60-T3GFG"), false},
      {"one character short", QStringLiteral("04106-1050R-3GG28-A1C60-T3GF"), false},
      {"one character long", QStringLiteral("04106-1050R-3GG28-A1C60-T3GFF0"), false},
      {"letters outside the alphabet", QStringLiteral("O4106-1050R-3GG28-A1C60-T3GFF"), false},
      {"I, L and U are not digits", QStringLiteral("I4106-1050R-3GG28-A1C60-T3GFF"), false},
      {"empty", QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<QByteArray> decoded = decodeRecoveryCode(c.text, 15);
    if (c.accepted) {
      EXPECT_EQ(decoded, std::optional(bytes));
    } else {
      EXPECT_EQ(decoded, std::nullopt);
    }
  }
  // Another document's well-formed code decodes; only its slot refuses it.
  EXPECT_EQ(decodeRecoveryCode(QStringLiteral("00000-00000-00000-00000-00000"), 15), std::optional(QByteArray(15, 0)));
  // One byte takes two characters with two padding bits: "B9" sets one of
  // them, and its check character "M" matches.
  EXPECT_EQ(decodeRecoveryCode(QStringLiteral("B9M"), 1), std::nullopt);
  EXPECT_EQ(decodeRecoveryCode(QStringLiteral("B8K"), 2), std::nullopt);
  EXPECT_EQ(decodeRecoveryCode(QStringLiteral("0"), -1), std::nullopt);
}

TEST(RecoveryCode, EveryByteValueRoundTrips) {
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    QByteArray bytes(15, static_cast<char>(value));
    bytes[value % 15] = static_cast<char>(255 - value);
    const QString text = encodeRecoveryCode(bytes);
    EXPECT_EQ(text.size(), 29);
    EXPECT_EQ(decodeRecoveryCode(text, 15), std::optional(bytes));
  }
}

}  // namespace
}  // namespace pv
