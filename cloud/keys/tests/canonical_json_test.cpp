#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/canonical_json.h"

namespace pv {
namespace {

OrderedJson parsed(std::string_view text) { return parseOrderedJsonOrThrow(text); }

std::vector<std::string> keysOf(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(CanonicalJson, SortsKeysByUtf16CodeUnits) {
  struct Case {
    const char* name;
    std::vector<std::string> sorted;  // expected order
  };
  const Case cases[] = {
      {"upper case before lower", {"Z", "a"}},
      {"$ before letters", {"$children", "A", "amount"}},
      {"prefix first", {"a", "ab", "abc"}},
      {"ASCII before accented", {"z", "\u00e9"}},
      // UTF-16 puts a supplementary character (a surrogate pair) before
      // U+E000..U+FFFF; UTF-8 byte order would put it after.
      {"supplementary before high BMP", {"\u3042", "\U0001F600", "\uFF5E"}},
      {"shared lead byte", {"\u00e0", "\u00e9", "\u00ff"}},
      {"surrogate pair after shared prefix", {"x\U0001F600", "x\uFF5E", "x\uFFFD"}},
  };
  for (const Case& c : cases) {
    OrderedJson object = OrderedJson::object();
    for (auto k = c.sorted.rbegin(); k != c.sorted.rend(); ++k) object[*k] = 1;
    EXPECT_EQ(keysOf(canonicalizeJson(object)), c.sorted) << c.name;
    for (std::size_t i = 0; i + 1 < c.sorted.size(); ++i) {
      EXPECT_TRUE(utf16KeyLess(c.sorted[i], c.sorted[i + 1])) << c.name << " " << i;
      EXPECT_FALSE(utf16KeyLess(c.sorted[i + 1], c.sorted[i])) << c.name << " " << i;
    }
  }
}

TEST(CanonicalJson, RowsThatDifferOnlyInKeyOrderGiveTheSameText) {
  const OrderedJson a =
      parsed(R"({"b":1,"a":{"y":[{"q":1,"p":2}],"x":null},"$children":{"t":[],"s":[{"k":"c","a":"1"}]}})");
  const OrderedJson b =
      parsed(R"({"$children":{"s":[{"a":"1","k":"c"}],"t":[]},"a":{"x":null,"y":[{"p":2,"q":1}]},"b":1})");
  EXPECT_EQ(canonicalJsonText(a), canonicalJsonText(b));
  EXPECT_EQ(canonicalJsonText(a),
            R"({"$children":{"s":[{"a":"1","k":"c"}],"t":[]},"a":{"x":null,"y":[{"p":2,"q":1}]},"b":1})");
  // Arrays keep their order.
  EXPECT_EQ(canonicalJsonText(parsed("[3,1,2]")), "[3,1,2]");
}

TEST(CanonicalJson, TextMatchesTheCanonicalValueDumped) {
  const char* cases[] = {
      R"({"z":"quote \" backslash \\ slash / tab \t newline \n cr \r bs \b ff \f","a":"\u0001\u001f\u007f"})",
      R"({"\u00e9t\u00e9":"\u2028 \ud83d\ude00 \uffff","big":9223372036854775807,"small":-9223372036854775808})",
      R"({"u":18446744073709551615,"f":1.5,"g":1.0,"e":1e300,"n":-0.0,"t":true,"x":false,"0":null})",
      R"([{"b":[{"d":1,"c":2}],"a":{}},[],"",0])",
      R"("plain")",
  };
  for (const char* text : cases) {
    const OrderedJson value = parsed(text);
    EXPECT_EQ(canonicalJsonText(value), dumpJson(canonicalizeJson(value))) << text;
  }
}

TEST(CanonicalJson, KeepsIntegersExact) {
  const OrderedJson value = parsed(R"({"max":18446744073709551615,"min":-9223372036854775808,"id":1700000000123456})");
  EXPECT_EQ(canonicalJsonText(value),
            R"({"id":1700000000123456,"max":18446744073709551615,"min":-9223372036854775808})");
  EXPECT_EQ(canonicalizeJson(value)["max"].get<std::uint64_t>(), 18446744073709551615ULL);
}

TEST(CanonicalJson, RefusesTextThatIsNotUtf8) {
  const std::string bad[] = {"\xff", "a\xc3", "\xed\xa0\x80" /* a surrogate */, "\xc0\xaf" /* overlong */,
                             "\xf4\x90\x80\x80" /* past U+10FFFF */};
  for (const std::string& text : bad) {
    OrderedJson value = OrderedJson::object();
    value["k"] = text;
    EXPECT_THROW((void)canonicalJsonText(value), ArgumentError);
    OrderedJson key = OrderedJson::object();
    key[text] = 1;
    key["a"] = 2;
    EXPECT_THROW((void)canonicalJsonText(key), ArgumentError);
  }
}

}  // namespace
}  // namespace pv
