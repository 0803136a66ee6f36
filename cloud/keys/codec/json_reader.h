// Reading a payload's JSON text (RFC 8259) into a value, with a bound on how
// deep arrays and objects nest, so that nothing after it walks an unbounded
// depth. What it accepts and the values it builds are those of nlohmann's
// parser for ordered_json (a later duplicate key replaces the value in the
// first one's place; non-negative integers are unsigned; integers past 64
// bits are doubles), except that a NUL byte, where nlohmann stops as at the
// end, is refused like any stray byte. It is written out for speed, as every
// pulled record passes through it. Pure; any thread.
#pragma once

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

// Throws JsonFormatError.
[[nodiscard]] OrderedJson parseJsonWithin(std::string_view text, int maxDepth = kMaxJsonPayloadDepth);

}  // namespace pv
