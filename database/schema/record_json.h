// The JSON form of a row record: an object from field names to values, in
// column order. A decimal stands as a JSON number written with the decimal's
// own digits. nlohmann holds numbers only as doubles and 64-bit integers, so
// the exact text of such numbers is kept beside the tree, both when written
// and when read back. A plain value; any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace pv {

class Decimal;

class RecordJson {
 public:
  // An empty object.
  RecordJson();

  // Adds a field after the others; one already present is replaced in place.
  void add(std::string_view field, nlohmann::ordered_json value);
  // Adds a decimal as a JSON number of its plain text, or null when absent.
  void addDecimal(std::string_view field, const std::optional<Decimal>& value);

  // The fields. A number with a fraction or an exponent, or one too large
  // for 64 bits, is only approximated here: read it with decimal().
  [[nodiscard]] const nlohmann::ordered_json& tree() const noexcept { return tree_; }
  // The field's value in tree(); throws nlohmann's out_of_range when absent.
  [[nodiscard]] const nlohmann::ordered_json& operator[](std::string_view field) const;

  // The JSON text, every number with its own digits.
  [[nodiscard]] std::string dump() const;
  // Reads a JSON object, keeping the text of each field's number. Absent for
  // text that is not one JSON object.
  [[nodiscard]] static std::optional<RecordJson> parse(std::string_view text);

  // A decimal field: absent for null. Reads a number digit for digit, and a
  // text holding a decimal as older records wrote them. Throws ArgumentError
  // naming the field when it is missing or holds no decimal.
  [[nodiscard]] std::optional<Decimal> decimal(std::string_view field) const;

  friend bool operator==(const RecordJson& a, const RecordJson& b) { return a.dump() == b.dump(); }

 private:
  nlohmann::ordered_json tree_;
  std::map<std::string, std::string, std::less<>> numberTexts_;  // field: exact number text
};

}  // namespace pv
