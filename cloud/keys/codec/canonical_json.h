// The canonical JSON form of a synchronised row: every object's members in
// ascending order of key compared by UTF-16 code units (so "Z" < "a" and
// U+FF5E < U+1F600, unlike UTF-8 byte order), arrays in their order,
// scalars unchanged, written compact with exact integers. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_text.h"

namespace pv {

// Arrays and objects that a parsed payload may nest.
inline constexpr int kMaxJsonPayloadDepth = 64;

// A JSON text that does not parse, or nests too deep. The message gives a
// byte position, never the text, which is a user's data.
class JsonFormatError : public Error {
 public:
  using Error::Error;
};

// True when `a` sorts before `b` by UTF-16 code units; both are UTF-8.
[[nodiscard]] bool utf16KeyLess(std::string_view a, std::string_view b) noexcept;

[[nodiscard]] OrderedJson canonicalizeJson(const OrderedJson& value);

// The compact text of canonicalizeJson(value), written without building the
// canonical value. Throws ArgumentError ("json") for a string or key that is
// not valid UTF-8, or a discarded value.
[[nodiscard]] std::string canonicalJsonText(const OrderedJson& value);
// Appends the compact text of a string value.
void appendJsonString(std::string& out, std::string_view utf8);

// Parses a JSON text whose arrays and objects nest at most `maxDepth` deep.
// Throws JsonFormatError.
[[nodiscard]] OrderedJson parseJsonWithin(std::string_view text, int maxDepth = kMaxJsonPayloadDepth);

}  // namespace pv
