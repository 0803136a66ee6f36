#include "core/crypto/recovery_code.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <utility>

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

// 32-byte codes: 52 data characters hold 260 bits, so the last one carries
// four fill bits (15 bytes fill 24 characters exactly and have none).
TEST(RecoveryCode, ThirtyTwoByteCodesAndTheirFillBits) {
  QByteArray bytes(32, '\0');
  for (int i = 0; i < 32; ++i) bytes[i] = static_cast<char>(0x11 * i + 3);
  const QString text = encodeRecoveryCode(bytes);
  ASSERT_EQ(text.size(), 63);
  const QStringList groups = text.split(QLatin1Char('-'));
  ASSERT_EQ(groups.size(), 11);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(groups[i].size(), 5);
  EXPECT_EQ(groups[10].size(), 3);
  EXPECT_EQ(decodeRecoveryCode(text, 32), std::optional(bytes));

  const QString zeros = encodeRecoveryCode(QByteArray(32, '\0'));
  EXPECT_EQ(QString(zeros).remove(QLatin1Char('-')), QString(53, QLatin1Char('0')));

  // The last data character with a fill bit set, its check character
  // corrected: the checksum holds but the code is not canonical.
  QString normal = normalizeRecoveryCode(text);
  const auto valueOf = [](QChar c) { return QByteArrayView(kRecoveryCodeAlphabet).indexOf(c.toLatin1()); };
  const qsizetype last = valueOf(normal[51]);
  ASSERT_EQ(last & 0xf, 0);
  normal[51] = QLatin1Char(kRecoveryCodeAlphabet[last | 1]);
  normal[52] = QLatin1Char(kRecoveryCodeAlphabet[(valueOf(normal[52]) + 1) % 32]);
  EXPECT_TRUE(recoveryCodeChecksumValid(normal, 32));
  EXPECT_EQ(decodeRecoveryCode(normal, 32), std::nullopt);

  // Swapped data characters keep the sum, so the check passes and the code
  // names other bytes; the escrow's MAC is what refuses them.
  QString swapped = normalizeRecoveryCode(text);
  ASSERT_NE(swapped[0], swapped[1]);
  std::swap(swapped[0], swapped[1]);
  const std::optional<QByteArray> other = decodeRecoveryCode(swapped, 32);
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(*other, bytes);
}

TEST(RecoveryCode, NormalisesAndChecksTypedText) {
  EXPECT_EQ(normalizeRecoveryCode(QStringLiteral(" ab-cd 0\u00e9\u017f\u0131z_9 ")), QStringLiteral("ABCD0Z9"));
  const QString code = QStringLiteral("04106-1050R-3GG28-A1C60-T3GFF");
  struct Case {
    const char* what;
    QString text;
    qsizetype bytes;
    bool valid;
  };
  const Case cases[] = {
      {"as written", code, 15, true},
      {"lower case with spaces", code.toLower().replace(QLatin1Char('-'), QLatin1Char(' ')), 15, true},
      {"another length", code, 16, false},
      {"a data character changed", QStringLiteral("14106-1050R-3GG28-A1C60-T3GFF"), 15, false},
      {"a change that keeps the sum", QStringLiteral("14106-0050R-3GG28-A1C60-T3GFF"), 15, true},
      {"the check character out of the alphabet", QStringLiteral("04106-1050R-3GG28-A1C60-T3GFU"), 15, false},
      {"a look-alike letter", QStringLiteral("O4106-1050R-3GG28-A1C60-T3GFF"), 15, false},
      {"a negative length", code, -1, false},
      {"a length past the text", code, qsizetype(1) << 61, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(recoveryCodeChecksumValid(c.text, c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace pv
