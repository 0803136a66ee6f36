#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <limits>

#include "cloud/keys/codec/byte_writer.h"

namespace pv {
namespace {

TEST(ByteWriter, WritesEachFieldBigEndianWithItsLength) {
  struct Case {
    const char* name;
    QByteArray written;
    const char* hex;
  };
  const Case cases[] = {
      {"u8", ByteWriter().u8(0xfe).take(), "fe"},
      {"u16", ByteWriter().u16(0x0102).take(), "0102"},
      {"u32", ByteWriter().u32(0x01020304).take(), "01020304"},
      {"u64", ByteWriter().u64(0x0102030405060708ULL).take(), "0102030405060708"},
      {"u64 max", ByteWriter().u64(std::numeric_limits<std::uint64_t>::max()).take(), "ffffffffffffffff"},
      {"empty text", ByteWriter().text(u"").take(), "00000000"},
      // The count is UTF-8 bytes: one character, two bytes.
      {"two-byte character", ByteWriter().text(u"\u00e9").take(), "00000002c3a9"},
      {"supplementary character", ByteWriter().text(u"\U0001F600").take(), "00000004f09f9880"},
      {"utf8 text", ByteWriter().textUtf8("ab").take(), "000000026162"},
      {"byte field", ByteWriter().bytes(QByteArray("\x00\xff", 2)).take(), "0000000200ff"},
      {"empty byte field", ByteWriter().bytes({}).take(), "00000000"},
      {"decimal zero", ByteWriter().decimal(0).take(), "0000000130"},
      {"decimal negative", ByteWriter().decimal(-12).take(), "000000032d3132"},
      {"message", ByteWriter().u16(3).text(u"a").u8(1).take(), "00030000000161" "01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.written.toHex(), QByteArray(c.hex)) << c.name;
  }
}

TEST(ByteWriter, DecimalTextHasNoSignForZeroAndNoLeadingZeros) {
  EXPECT_EQ(decimalText(0), "0");
  EXPECT_EQ(decimalText(42), "42");
  EXPECT_EQ(decimalText(-7), "-7");
  EXPECT_EQ(decimalText(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(ByteWriter, StandAloneTextFieldMatchesTheAppendedOne) {
  QByteArray buffer("x");
  addLengthPrefixedUtf8(buffer, u"pennyvane/anchor-beacon/v2");
  EXPECT_EQ(buffer, "x" + lengthPrefixedUtf8(u"pennyvane/anchor-beacon/v2"));
  EXPECT_EQ(lengthPrefixedUtf8(u"pennyvane/anchor-beacon/v2").left(4).toHex(), "0000001a");
}

}  // namespace
}  // namespace pv
