#include "cloud/keys/codec/json_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "cloud/keys/codec/internal/json_bytes.h"

namespace pv {
namespace {

using json_bytes::hasByteNeedingCare;
using json_bytes::utf8SequenceLength;

constexpr std::size_t kObjectReserve = 16;

class Reader {
 public:
  Reader(std::string_view text, int maxDepth) : text_(text), maxDepth_(maxDepth) {}

  OrderedJson document() {
    // nlohmann's parser skips a leading byte order mark; so does this one.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    skipSpace();
    OrderedJson value = readValue(0);
    skipSpace();
    if (pos_ != text_.size()) fail();
    return value;
  }

 private:
  [[noreturn]] void fail() const { throw JsonFormatError("syntax error at byte " + std::to_string(pos_ + 1)); }

  [[nodiscard]] bool atEnd() const noexcept { return pos_ >= text_.size(); }
  [[nodiscard]] char peek() const noexcept { return atEnd() ? '\0' : text_[pos_]; }

  void skipSpace() noexcept {
    while (!atEnd()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  void expect(char c) {
    if (peek() != c || atEnd()) fail();
    ++pos_;
  }

  void enter(int depth) const {
    if (depth > maxDepth_) throw JsonFormatError("nesting deeper than " + std::to_string(maxDepth_) + " levels");
  }

  OrderedJson readValue(int depth) {
    if (atEnd()) fail();
    switch (text_[pos_]) {
      case '{':
        return readObject(depth + 1);
      case '[':
        return readArray(depth + 1);
      case '"':
        return OrderedJson(readString());
      case 't':
        readLiteral("true");
        return OrderedJson(true);
      case 'f':
        readLiteral("false");
        return OrderedJson(false);
      case 'n':
        readLiteral("null");
        return OrderedJson(nullptr);
      default:
        return readNumber();
    }
  }

  void readLiteral(std::string_view literal) {
    for (const char c : literal) {
      if (atEnd() || text_[pos_] != c) fail();
      ++pos_;
    }
  }

  OrderedJson readObject(int depth) {
    enter(depth);
    ++pos_;
    OrderedJson object = OrderedJson::object();
    auto& members = object.get_ref<OrderedJson::object_t&>();
    // A row has a dozen or two columns: grow once rather than five times.
    members.reserve(kObjectReserve);
    skipSpace();
    if (peek() == '}' && !atEnd()) {
      ++pos_;
      return object;
    }
    while (true) {
      if (peek() != '"' || atEnd()) fail();
      std::string key = readString();
      skipSpace();
      expect(':');
      skipSpace();
      OrderedJson value = readValue(depth);
      // ordered_map::emplace leaves `value` alone when the key is there.
      auto [place, inserted] = members.emplace(std::move(key), std::move(value));
      if (!inserted) place->second = std::move(value);
      skipSpace();
      if (atEnd()) fail();
      const char c = text_[pos_++];
      if (c == '}') return object;
      if (c != ',') {
        --pos_;
        fail();
      }
      skipSpace();
    }
  }

  OrderedJson readArray(int depth) {
    enter(depth);
    ++pos_;
    OrderedJson array = OrderedJson::array();
    auto& elements = array.get_ref<OrderedJson::array_t&>();
    skipSpace();
    if (peek() == ']' && !atEnd()) {
      ++pos_;
      return array;
    }
    while (true) {
      elements.push_back(readValue(depth));
      skipSpace();
      if (atEnd()) fail();
      const char c = text_[pos_++];
      if (c == ']') return array;
      if (c != ',') {
        --pos_;
        fail();
      }
      skipSpace();
    }
  }

  unsigned readHex4() {
    if (pos_ + 4 > text_.size()) fail();
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[pos_];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        fail();
      }
      value = value * 16 + digit;
      ++pos_;
    }
    return value;
  }

  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // After the backslash.
  void readEscape(std::string& out) {
    if (atEnd()) fail();
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case '/': out += '/'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': break;
      default:
        --pos_;
        fail();
    }
    unsigned cp = readHex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) fail();  // a low surrogate alone
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") fail();
      pos_ += 2;
      const unsigned low = readHex4();
      if (low < 0xDC00 || low > 0xDFFF) fail();
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, cp);
  }

  std::string readString() {
    ++pos_;  // the opening quote
    std::string out;
    std::size_t start = pos_;
    while (true) {
      if (pos_ + 8 <= text_.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, text_.data() + pos_, sizeof word);
        if (!hasByteNeedingCare(word)) {
          pos_ += 8;
          continue;
        }
      }
      if (atEnd()) fail();
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        out.append(text_.data() + start, pos_ - start);
        ++pos_;
        return out;
      }
      if (c == '\\') {
        out.append(text_.data() + start, pos_ - start);
        ++pos_;
        readEscape(out);
        start = pos_;
      } else if (c < 0x20) {
        fail();
      } else if (c < 0x80) {
        ++pos_;
      } else {
        const std::size_t length = utf8SequenceLength(text_, pos_);
        if (length == 0) fail();
        pos_ += length;
      }
    }
  }

  void digits() {
    if (atEnd() || text_[pos_] < '0' || text_[pos_] > '9') fail();
    while (!atEnd() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
  }

  // Whether a number out of a double's range is out of it above rather than
  // below: the decimal place of its first significant digit is positive.
  static bool isLarge(std::string_view token) {
    std::size_t i = token.front() == '-' ? 1 : 0;
    std::int64_t place = 0;
    bool significant = false;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
      significant = significant || token[i] != '0';
      if (significant) ++place;
    }
    if (i < token.size() && token[i] == '.') {
      for (++i; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        if (significant) continue;
        if (token[i] != '0') {
          significant = true;
        } else {
          --place;
        }
      }
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
      ++i;
      const bool down = i < token.size() && token[i] == '-';
      if (i < token.size() && (token[i] == '-' || token[i] == '+')) ++i;
      std::int64_t exponent = 0;
      for (; i < token.size(); ++i) exponent = std::min<std::int64_t>(exponent * 10 + (token[i] - '0'), 1000000);
      place += down ? -exponent : exponent;
    }
    return place > 0;
  }

  OrderedJson readNumber() {
    const std::size_t start = pos_;
    const bool negative = peek() == '-';
    if (negative) ++pos_;
    if (peek() == '0' && !atEnd()) {
      ++pos_;
    } else {
      digits();
    }
    bool integral = true;
    if (peek() == '.') {
      integral = false;
      ++pos_;
      digits();
    }
    if (peek() == 'e' || peek() == 'E') {
      integral = false;
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
      digits();
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc() && result.ptr == last) return OrderedJson(value);
      } else {
        std::uint64_t value = 0;
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc() && result.ptr == last) return OrderedJson(value);
      }
      // Past 64 bits: a double, as nlohmann reads it.
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
      // Too small rounds to zero; too large is refused, as nlohmann does.
      if (isLarge(std::string_view(first, static_cast<std::size_t>(last - first)))) {
        pos_ = start;
        fail();
      }
      return OrderedJson(negative ? -0.0 : 0.0);
    }
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
      pos_ = start;
      fail();
    }
    return OrderedJson(value);
  }

  std::string_view text_;
  int maxDepth_;
  std::size_t pos_ = 0;
};

}  // namespace

OrderedJson parseJsonWithin(std::string_view text, int maxDepth) { return Reader(text, maxDepth).document(); }

}  // namespace pv
