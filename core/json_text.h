// JSON text to values and back, compiled once here: nlohmann's parser and
// serializer cost every unit that uses them seconds of compile time, while
// building and reading values is light. The forms are nlohmann's own, so
// what they read and write is unchanged.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace pv {

// The JSON value that keeps its object keys in insertion order.
using OrderedJson = nlohmann::ordered_json;

// A malformed text gives a discarded value (`is_discarded()`).
[[nodiscard]] nlohmann::json parseJson(std::string_view text);
[[nodiscard]] nlohmann::ordered_json parseOrderedJson(std::string_view text);
// Throws nlohmann's parse_error on a malformed text.
[[nodiscard]] nlohmann::json parseJsonOrThrow(std::string_view text);
[[nodiscard]] nlohmann::ordered_json parseOrderedJsonOrThrow(std::string_view text);

// How dumpJson treats a string that is not valid UTF-8.
enum class JsonBadUtf8 {
  Throw,    // nlohmann's type_error
  Replace,  // each bad sequence written as U+FFFD
};

// The value's text: compact (`indent` -1) or indented by `indent` spaces.
[[nodiscard]] std::string dumpJson(const nlohmann::json& value, int indent = -1, JsonBadUtf8 bad = JsonBadUtf8::Throw);
[[nodiscard]] std::string dumpJson(const nlohmann::ordered_json& value, int indent = -1,
                                   JsonBadUtf8 bad = JsonBadUtf8::Throw);

}  // namespace pv
