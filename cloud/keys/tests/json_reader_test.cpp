#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "cloud/keys/codec/json_reader.h"

namespace pv {
namespace {

// Same kinds (signed, unsigned, double), same values, same member order.
::testing::AssertionResult sameJson(const OrderedJson& a, const OrderedJson& b) {
  if (a.type() != b.type()) return ::testing::AssertionFailure() << a.type_name() << " vs " << b.type_name();
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "object sizes";
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end(); ++i, ++j) {
      if (i.key() != j.key()) return ::testing::AssertionFailure() << i.key() << " vs " << j.key();
      if (auto same = sameJson(*i, *j); !same) return same;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "array sizes";
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (auto same = sameJson(a[k], b[k]); !same) return same;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>()))
    return ::testing::AssertionFailure() << "signs of " << a.dump();
  if (a != b) return ::testing::AssertionFailure() << a.dump() << " vs " << b.dump();
  return ::testing::AssertionSuccess();
}

TEST(JsonReader, ReadsWhatNlohmannReadsAsItReadsIt) {
  const std::string cases[] = {
      R"({"recordType":"Transaction","row":{"uid":"ab","amount":"-1.50","n":null,"t":true,"f":false}})",
      " \t\r\n[ 1 , -1 , 0 , -0 , 1.5 , -0.0 , 1e3 , 1E-3 , 2.5e+10 ] ",
      "[18446744073709551615, 18446744073709551616, -9223372036854775808, -9223372036854775809]",
      "[1e-400, -1e-400, 0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000001, 4.9e-324, 1.7976931348623157e308]",
      R"(["\"\\\/\b\f\n\r\t", "\u0000\u001F\u00e9\u20AC\uD83D\uDE00\uffff", "caf)" "\xc3\xa9" R"( \u2028"])",
      R"({"a":1,"b":2,"a":3})",
      R"({"":{"":[]},"$children":{"s":[{"a":"1"}],"t":[]}})",
      "\xEF\xBB\xBF{\"bom\":1}",
      R"("a string alone, long enough to take the eight-byte path through it")",
      "0",
      "{}",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(sameJson(parseJsonWithin(text), OrderedJson::parse(text)));
  }
}

TEST(JsonReader, RefusesWhatNlohmannRefuses) {
  const std::string cases[] = {
      "", " ", "{", "}", "[1,]", "[,1]", "{\"a\"}", "{\"a\":}", "{\"a\":1,}", "{a:1}", "[1 2]", "01", "-", "-a",
      "1.", ".5", "1e", "1e+", "+1", "tru", "nul", "truex", "[true false]", "\"abc", "\"\\x\"", "\"\\u12\"",
      "\"\\uD83D\"", "\"\\uDE00\"", "\"\\uD83D\\u0041\"", "\"\t\"", "\"\x01\"", "\"\xff\"", "\"\xc3\"",
      "\"\xed\xa0\x80\"", "\"\xc0\xaf\"", "1e400", "-1e400", "[1] [2]", "{\"a\":1}x", "'a'", "NaN", "Infinity",
      std::string("[1\0]", 4), "\xEF\xBB",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_THROW(
        {
          const OrderedJson value = OrderedJson::parse(text);
          (void)value;
        },
        nlohmann::json::exception);
    EXPECT_THROW((void)parseJsonWithin(text), JsonFormatError);
  }
}

// nlohmann takes a NUL byte for the end of the text and ignores what follows.
TEST(JsonReader, RefusesANulByteAfterTheValue) {
  const std::string text("{}\0{", 4);
  EXPECT_TRUE(OrderedJson::parse(text).is_object());
  EXPECT_THROW((void)parseJsonWithin(text), JsonFormatError);
}

TEST(JsonReader, BoundsTheNestingDepth) {
  const auto nested = [](int depth, char open, char close) {
    return std::string(static_cast<std::size_t>(depth), open) + std::string(static_cast<std::size_t>(depth), close);
  };
  EXPECT_NO_THROW((void)parseJsonWithin(nested(kMaxJsonPayloadDepth, '[', ']')));
  for (const int depth : {kMaxJsonPayloadDepth + 1, 100000}) {
    try {
      (void)parseJsonWithin(nested(depth, '[', ']'));
      ADD_FAILURE() << depth;
    } catch (const JsonFormatError& e) {
      EXPECT_STREQ(e.what(), "nesting deeper than 64 levels");
    }
  }
  std::string objects;
  for (int i = 0; i < kMaxJsonPayloadDepth + 1; ++i) objects += "{\"a\":";
  objects += "1" + std::string(kMaxJsonPayloadDepth + 1, '}');
  EXPECT_THROW((void)parseJsonWithin(objects), JsonFormatError);
  EXPECT_NO_THROW((void)parseJsonWithin(nested(3, '[', ']'), 3));
  EXPECT_THROW((void)parseJsonWithin(nested(4, '[', ']'), 3), JsonFormatError);
  // Brackets inside strings are text.
  EXPECT_NO_THROW((void)parseJsonWithin(R"({"a":")" + std::string(200, '[') + R"(\"["})"));
}

TEST(JsonReader, ErrorsGiveAPositionAndNoText) {
  try {
    (void)parseJsonWithin(R"({"secret memo": nope})");
    FAIL() << "parsed";
  } catch (const JsonFormatError& e) {
    EXPECT_STREQ(e.what(), "syntax error at byte 18");
  }
}

}  // namespace
}  // namespace pv
