#include "database/schema/record_json.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <system_error>
#include <utility>
#include <vector>

#include "core/decimal.h"
#include "core/error.h"
#include "core/json_text.h"

namespace pv {
namespace {

// The number tokens of a JSON text beyond a double's range. nlohmann refuses
// them, so parse() reads a copy with each written as 0 and keeps the digits.
struct BeyondRange {
  std::string text;                                     // the JSON text with those numbers as 0
  std::map<std::size_t, std::string, std::less<>> by;  // number index in text order: its digits
};

// A JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    return i > from;
  };
  if (i < t.size() && t[i] == '-') ++i;
  if (i < t.size() && t[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == t.size();
}

bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

BeyondRange beyondRange(std::string_view text) {
  BeyondRange out;
  out.text.reserve(text.size());
  std::size_t index = 0;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? std::size_t{2} : std::size_t{1};
      j = std::min(j + 1, text.size());
      out.text.append(text.substr(i, j - i));
      i = j;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      std::size_t j = i;
      while (j < text.size() && isNumberChar(text[j])) ++j;
      const std::string_view token = text.substr(i, j - i);
      double value = 0.0;
      const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
      if (error == std::errc::result_out_of_range && end == token.data() + token.size() && isJsonNumber(token)) {
        out.by.emplace(index, std::string(token));
        out.text += '0';
      } else {
        out.text.append(token);
      }
      ++index;
      i = j;
    } else {
      out.text += c;
      ++i;
    }
  }
  return out;
}

// Collects the text of every number with a fraction or an exponent (or too
// large for 64 bits) that is a field of the outermost object, the last one
// of a key that appears twice as the tree keeps it. Numbers read as 0 for
// being beyond range get their digits back, their fields listed in nulled;
// one deeper in the object stops the parse.
class NumberTexts final : public nlohmann::json_sax<OrderedJson> {
 public:
  NumberTexts(std::map<std::string, std::string, std::less<>>& out, const BeyondRange& beyond,
              std::vector<std::string>& nulled)
      : out_(out), beyond_(beyond), nulled_(nulled) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return number(nullptr); }
  bool number_unsigned(number_unsigned_t) override { return number(nullptr); }
  bool number_float(number_float_t, const string_t& text) override { return number(&text); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& key) override {
    if (depth_ == 1) {
      key_ = key;
      out_.erase(key_);
      std::erase(nulled_, key_);
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static bool value() { return true; }
  bool number(const string_t* floatText) {
    const auto beyond = beyond_.by.find(numbers_++);
    if (beyond != beyond_.by.end()) {
      if (depth_ != 1) return false;
      out_[key_] = beyond->second;
      nulled_.push_back(key_);
    } else if (floatText && depth_ == 1) {
      out_[key_] = *floatText;
    }
    return true;
  }
  bool open() {
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::map<std::string, std::string, std::less<>>& out_;
  const BeyondRange& beyond_;
  std::vector<std::string>& nulled_;
  std::string key_;
  int depth_ = 0;
  std::size_t numbers_ = 0;
};

[[noreturn]] void throwNoDecimal(std::string_view field, const std::string& value) {
  throw ArgumentValueError(std::string(field), "holds no decimal", value);
}

}  // namespace

RecordJson::RecordJson() : tree_(OrderedJson::object()) {}

void RecordJson::add(std::string_view field, OrderedJson value) {
  std::string key(field);
  numberTexts_.erase(key);
  tree_[std::move(key)] = std::move(value);
}

void RecordJson::addDecimal(std::string_view field, const std::optional<Decimal>& value) {
  if (!value) {
    add(field, nullptr);
    return;
  }
  std::string digits = value->toStdString();
  // The tree's approximation only (null beyond a double's range); dump()
  // writes the digits.
  double approximation = 0.0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), approximation);
  if (error == std::errc()) {
    add(field, approximation);
  } else {
    add(field, nullptr);
  }
  numberTexts_.emplace(std::string(field), std::move(digits));
}

const OrderedJson& RecordJson::operator[](std::string_view field) const { return tree_.at(std::string(field)); }

std::string RecordJson::dump() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : tree_.items()) {
    if (!first) out += ',';
    first = false;
    out += OrderedJson(key).dump();
    out += ':';
    const auto exact = numberTexts_.find(key);
    out += exact != numberTexts_.end() ? exact->second : value.dump();
  }
  return out + '}';
}

std::optional<RecordJson> RecordJson::parse(std::string_view text) {
  const BeyondRange beyond = beyondRange(text);
  RecordJson read;
  read.tree_ = OrderedJson::parse(beyond.text, nullptr, false);
  if (read.tree_.is_discarded() || !read.tree_.is_object()) return std::nullopt;
  std::vector<std::string> nulled;
  NumberTexts texts(read.numberTexts_, beyond, nulled);
  if (!OrderedJson::sax_parse(beyond.text, &texts)) return std::nullopt;
  // As addDecimal leaves them: null in the tree, the digits beside it.
  for (const std::string& field : nulled) read.tree_[field] = nullptr;
  return read;
}

std::optional<Decimal> RecordJson::decimal(std::string_view field) const {
  const auto found = tree_.find(std::string(field));
  if (found == tree_.end()) throw ArgumentError(std::string(field), "is missing");
  const OrderedJson& value = *found;
  std::optional<Decimal> parsed;
  // Checked before null: a number beyond a double's range is null in the tree.
  if (const auto exact = numberTexts_.find(field); exact != numberTexts_.end()) {
    parsed = Decimal::parse(std::string_view(exact->second));
  } else if (value.is_null()) {
    return std::nullopt;
  } else if (value.is_number_integer() || value.is_number_unsigned()) {
    parsed = Decimal::parse(std::string_view(value.dump()));
  } else if (value.is_string()) {
    parsed = Decimal::parse(std::string_view(value.get_ref<const std::string&>()));
  }
  if (!parsed) throwNoDecimal(field, value.dump());
  return parsed;
}

}  // namespace pv
