// Byte-level helpers of the JSON writer and reader: UTF-8 sequence checks and
// the word test that lets plain runs of text be copied eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pv::json_bytes {

// The length of the well-formed UTF-8 sequence at `s[i]` (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
inline std::size_t utf8SequenceLength(std::string_view s, std::size_t i) noexcept {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return length;
}

// Whether any byte of the word is a control character, '"', '\\' or not
// ASCII. Each test is exact as a whole (never a miss), so eight plain bytes
// are copied at once.
inline bool hasByteNeedingCare(std::uint64_t word) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t control = (word - kOnes * 0x20) & ~word;
  const std::uint64_t quote = word ^ (kOnes * 0x22U);
  const std::uint64_t backslash = word ^ (kOnes * 0x5CU);
  const std::uint64_t found = control | ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | word;
  return (found & kHigh) != 0;
}

}  // namespace pv::json_bytes
