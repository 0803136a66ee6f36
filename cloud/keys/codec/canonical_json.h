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

// True when `a` sorts before `b` by UTF-16 code units; both are UTF-8.
[[nodiscard]] bool utf16KeyLess(std::string_view a, std::string_view b) noexcept;

[[nodiscard]] OrderedJson canonicalizeJson(const OrderedJson& value);

// The compact text of canonicalizeJson(value), written without building the
// canonical value. Throws ArgumentError ("json") for a string or key that is
// not valid UTF-8, or a discarded value.
[[nodiscard]] std::string canonicalJsonText(const OrderedJson& value);
// Appends canonicalJsonText(value).
void appendCanonicalJson(std::string& out, const OrderedJson& value);
// Appends the compact text of a string value.
void appendJsonString(std::string& out, std::string_view utf8);

}  // namespace pv
