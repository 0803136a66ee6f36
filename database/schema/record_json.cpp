#include "database/schema/record_json.h"

#include <charconv>
#include <cstddef>
#include <system_error>
#include <utility>

#include "core/decimal.h"
#include "core/error.h"

namespace pv {
namespace {

using Json = nlohmann::ordered_json;

// Collects the text of every number with a fraction or an exponent (or too
// large for 64 bits) that is a field of the outermost object, the last one
// of a key that appears twice as the tree keeps it.
class NumberTexts final : public nlohmann::json_sax<Json> {
 public:
  explicit NumberTexts(std::map<std::string, std::string, std::less<>>& out) : out_(out) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t& text) override {
    if (depth_ == 1) out_[key_] = text;
    return value();
  }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& key) override {
    if (depth_ == 1) {
      key_ = key;
      out_.erase(key_);
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  static bool value() { return true; }
  bool open() {
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::map<std::string, std::string, std::less<>>& out_;
  std::string key_;
  int depth_ = 0;
};

[[noreturn]] void throwNoDecimal(std::string_view field, const std::string& value) {
  throw ArgumentValueError(std::string(field), "holds no decimal", value);
}

}  // namespace

RecordJson::RecordJson() : tree_(Json::object()) {}

void RecordJson::add(std::string_view field, Json value) {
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

const Json& RecordJson::operator[](std::string_view field) const { return tree_.at(std::string(field)); }

std::string RecordJson::dump() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : tree_.items()) {
    if (!first) out += ',';
    first = false;
    out += Json(key).dump();
    out += ':';
    const auto exact = numberTexts_.find(key);
    out += exact != numberTexts_.end() ? exact->second : value.dump();
  }
  return out + '}';
}

std::optional<RecordJson> RecordJson::parse(std::string_view text) {
  RecordJson read;
  read.tree_ = Json::parse(text, nullptr, false);
  if (read.tree_.is_discarded() || !read.tree_.is_object()) return std::nullopt;
  NumberTexts texts(read.numberTexts_);
  if (!Json::sax_parse(text, &texts)) return std::nullopt;
  return read;
}

std::optional<Decimal> RecordJson::decimal(std::string_view field) const {
  const auto found = tree_.find(std::string(field));
  if (found == tree_.end()) throw ArgumentError(std::string(field), "is missing");
  const Json& value = *found;
  if (value.is_null()) return std::nullopt;
  std::optional<Decimal> parsed;
  if (const auto exact = numberTexts_.find(field); exact != numberTexts_.end()) {
    parsed = Decimal::parse(std::string_view(exact->second));
  } else if (value.is_number_integer() || value.is_number_unsigned()) {
    parsed = Decimal::parse(std::string_view(value.dump()));
  } else if (value.is_string()) {
    parsed = Decimal::parse(std::string_view(value.get_ref<const std::string&>()));
  }
  if (!parsed) throwNoDecimal(field, value.dump());
  return parsed;
}

}  // namespace pv
