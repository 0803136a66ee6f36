#include "core/json_text.h"

#include <nlohmann/json.hpp>

namespace pv {

namespace {

template <class Json>
std::string dumpOf(const Json& value, int indent, JsonBadUtf8 bad) {
  return value.dump(indent, ' ', false,
                    bad == JsonBadUtf8::Replace ? Json::error_handler_t::replace : Json::error_handler_t::strict);
}

}  // namespace

nlohmann::json parseJson(std::string_view text) { return nlohmann::json::parse(text, nullptr, false); }

nlohmann::ordered_json parseOrderedJson(std::string_view text) {
  return nlohmann::ordered_json::parse(text, nullptr, false);
}

nlohmann::json parseJsonOrThrow(std::string_view text) { return nlohmann::json::parse(text); }

nlohmann::ordered_json parseOrderedJsonOrThrow(std::string_view text) { return nlohmann::ordered_json::parse(text); }

std::string dumpJson(const nlohmann::json& value, int indent, JsonBadUtf8 bad) { return dumpOf(value, indent, bad); }

std::string dumpJson(const nlohmann::ordered_json& value, int indent, JsonBadUtf8 bad) {
  return dumpOf(value, indent, bad);
}

}  // namespace pv
