// The integer a JSON value holds, for readers of stored and received JSON
// that take integers only: signed or unsigned within 64 bits, never a
// number with a fraction or exponent form, never a text. Pure; any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QtGlobal>

#include <optional>

namespace pv {

[[nodiscard]] std::optional<qint64> jsonInteger(const nlohmann::json& value);
[[nodiscard]] std::optional<qint64> jsonInteger(const nlohmann::ordered_json& value);

}  // namespace pv
