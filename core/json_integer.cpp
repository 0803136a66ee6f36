#include "core/json_integer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

namespace pv {
namespace {

template <class Json>
std::optional<qint64> integerOf(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.template get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(number);
  }
  if (value.is_number_integer()) return value.template get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

std::optional<qint64> jsonInteger(const nlohmann::json& value) { return integerOf(value); }

std::optional<qint64> jsonInteger(const nlohmann::ordered_json& value) { return integerOf(value); }

}  // namespace pv
