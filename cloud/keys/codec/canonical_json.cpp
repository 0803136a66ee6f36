#include "cloud/keys/codec/canonical_json.h"

#include "cloud/keys/codec/internal/json_bytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace pv {
namespace {

using Member = OrderedJson::object_t::value_type;
using json_bytes::hasByteNeedingCare;
using json_bytes::utf8SequenceLength;

struct Token {
  std::uint32_t rank;
  std::size_t length;
};

// The character at `s[i]` with a rank whose order is that of its first
// UTF-16 unit, then of the code point: supplementary characters (a high
// surrogate first) sort between U+D7FF and U+E000. A malformed byte is a
// token of its own that sorts after every character.
Token utf16Token(std::string_view s, std::size_t i) noexcept {
  const std::size_t length = utf8SequenceLength(s, i);
  const auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
  std::uint32_t cp = 0;
  switch (length) {
    case 1:
      return {at(i), 1};
    case 2:
      cp = ((at(i) & 0x1Fu) << 6) | (at(i + 1) & 0x3Fu);
      break;
    case 3:
      cp = ((at(i) & 0x0Fu) << 12) | ((at(i + 1) & 0x3Fu) << 6) | (at(i + 2) & 0x3Fu);
      break;
    case 4:
      cp = ((at(i) & 0x07u) << 18) | ((at(i + 1) & 0x3Fu) << 12) | ((at(i + 2) & 0x3Fu) << 6) | (at(i + 3) & 0x3Fu);
      break;
    default:
      return {0x400000u + at(i), 1};
  }
  return {cp >= 0xE000u && cp <= 0xFFFFu ? cp + 0x200000u : cp, length};
}

bool isContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u; }

bool memberLess(const Member* a, const Member* b) noexcept { return utf16KeyLess(a->first, b->first); }

// The object's members in canonical order, in `buffer` when they fit.
template <std::size_t N>
std::span<const Member*> sortedMembers(const OrderedJson::object_t& object, std::array<const Member*, N>& buffer,
                                       std::vector<const Member*>& spill) {
  std::span<const Member*> members;
  if (object.size() <= N) {
    members = std::span<const Member*>(buffer.data(), object.size());
  } else {
    spill.resize(object.size());
    members = std::span<const Member*>(spill);
  }
  std::size_t k = 0;
  for (const Member& member : object) members[k++] = &member;
  if (!std::is_sorted(members.begin(), members.end(), memberLess))
    std::sort(members.begin(), members.end(), memberLess);
  return members;
}

[[noreturn]] void badUtf8() { throw ArgumentError("json", "must hold valid UTF-8 text"); }

void appendValue(std::string& out, const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::object: {
      const auto& object = value.get_ref<const OrderedJson::object_t&>();
      std::array<const Member*, 48> buffer{};
      std::vector<const Member*> spill;
      out += '{';
      bool first = true;
      for (const Member* member : sortedMembers(object, buffer, spill)) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, member->first);
        out += ':';
        appendValue(out, member->second);
      }
      out += '}';
      return;
    }
    case OrderedJson::value_t::array: {
      out += '[';
      bool first = true;
      for (const OrderedJson& element : value.get_ref<const OrderedJson::array_t&>()) {
        if (!first) out += ',';
        first = false;
        appendValue(out, element);
      }
      out += ']';
      return;
    }
    case OrderedJson::value_t::string:
      appendJsonString(out, value.get_ref<const std::string&>());
      return;
    case OrderedJson::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case OrderedJson::value_t::null:
      out += "null";
      return;
    case OrderedJson::value_t::number_integer: {
      char buf[24];
      const auto end = std::to_chars(buf, buf + sizeof buf, value.get<std::int64_t>()).ptr;
      out.append(buf, end);
      return;
    }
    case OrderedJson::value_t::number_unsigned: {
      char buf[24];
      const auto end = std::to_chars(buf, buf + sizeof buf, value.get<std::uint64_t>()).ptr;
      out.append(buf, end);
      return;
    }
    case OrderedJson::value_t::number_float:
    case OrderedJson::value_t::binary:
      // Rare in rows: nlohmann's own spelling (shortest round trip).
      out += value.dump();
      return;
    case OrderedJson::value_t::discarded:
      break;
  }
  throw ArgumentError("json", "must not hold a discarded value");
}

OrderedJson canonicalCopy(const OrderedJson& value) {
  if (value.is_object()) {
    const auto& object = value.get_ref<const OrderedJson::object_t&>();
    std::array<const Member*, 48> buffer{};
    std::vector<const Member*> spill;
    OrderedJson result = OrderedJson::object();
    auto& members = result.get_ref<OrderedJson::object_t&>();
    auto& vector = static_cast<std::vector<Member, OrderedJson::object_t::allocator_type>&>(members);
    vector.reserve(object.size());
    // Keys are unique already: skip ordered_map's linear search per insert.
    for (const Member* member : sortedMembers(object, buffer, spill))
      vector.emplace_back(member->first, canonicalCopy(member->second));
    return result;
  }
  if (value.is_array()) {
    OrderedJson result = OrderedJson::array();
    auto& elements = result.get_ref<OrderedJson::array_t&>();
    elements.reserve(value.size());
    for (const OrderedJson& element : value.get_ref<const OrderedJson::array_t&>())
      elements.push_back(canonicalCopy(element));
    return result;
  }
  return value;
}

}  // namespace

bool utf16KeyLess(std::string_view a, std::string_view b) noexcept {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < common && a[i] == b[i]) ++i;
  if (i == common) return a.size() < b.size();
  const auto ca = static_cast<unsigned char>(a[i]);
  const auto cb = static_cast<unsigned char>(b[i]);
  if (ca < 0x80 && cb < 0x80) return ca < cb;
  // Every byte that is no continuation byte starts a character (or a
  // malformed byte), so both texts split alike up to the last such byte of
  // the shared prefix; compare character by character from there.
  std::size_t j = i;
  if (isContinuation(a[i]) || isContinuation(b[i])) {
    while (j > 0 && isContinuation(a[j - 1])) --j;
    if (j > 0) --j;
  }
  while (j < a.size() && j < b.size()) {
    const Token ta = utf16Token(a, j);
    const Token tb = utf16Token(b, j);
    if (ta.rank != tb.rank) return ta.rank < tb.rank;
    j += ta.length;
  }
  return a.size() < b.size();
}

OrderedJson canonicalizeJson(const OrderedJson& value) { return canonicalCopy(value); }

std::string canonicalJsonText(const OrderedJson& value) {
  std::string out;
  out.reserve(512);
  appendValue(out, value);
  return out;
}

void appendCanonicalJson(std::string& out, const OrderedJson& value) { appendValue(out, value); }

void appendJsonString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    // Runs of characters that need no escape are copied whole.
    std::size_t run = i;
    while (run < s.size()) {
      if (run + 8 <= s.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, s.data() + run, sizeof word);
        if (!hasByteNeedingCare(word)) {
          run += 8;
          continue;
        }
      }
      const auto c = static_cast<unsigned char>(s[run]);
      if (c < 0x20 || c == '"' || c == '\\') break;
      if (c < 0x80) {
        ++run;
        continue;
      }
      const std::size_t length = utf8SequenceLength(s, run);
      if (length == 0) badUtf8();
      run += length;
    }
    out.append(s.data() + i, run - i);
    if (run == s.size()) break;
    const auto c = static_cast<unsigned char>(s[run]);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0x0F]};
        out.append(escape, sizeof escape);
        break;
      }
    }
    i = run + 1;
  }
  out += '"';
}

}  // namespace pv
