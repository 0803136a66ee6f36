// Reading the services' JSON: numbers exactly from their own text, never
// through a double, and the malformed-answer failure. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "core/decimal.h"
#include "core/error.h"

namespace pv::market {

using Json = nlohmann::ordered_json;

// An answer of another shape than the service's. Not transient: the attempt
// ends without a retry.
class MalformedAnswer : public Error {
 public:
  using Error::Error;
};

// The body as JSON; throws MalformedAnswer for text that is not JSON. A
// number with a fraction or an exponent keeps its text, held as a binary
// value (which no JSON text gives): read numbers through the functions
// below.
[[nodiscard]] Json parseAnswer(const QByteArray& body);

// A JSON number, or the text of one kept by parseAnswer.
[[nodiscard]] bool isNumber(const Json& value);
// The member, or null when `object` is not an object or lacks it.
[[nodiscard]] const Json* member(const Json& object, const char* name);

// The one number rule: a missing or null member is absent; a JSON number is
// taken exactly; any other value as text, trimmed, read as a decimal, absent
// when it does not read.
[[nodiscard]] std::optional<Decimal> num(const Json* value);
// As num, for members the service gives as texts: a present value that is
// not a JSON text throws MalformedAnswer.
[[nodiscard]] std::optional<Decimal> numStr(const Json* value);
// Members whose values are not kept but whose type is: a present value of
// another type throws MalformedAnswer.
void requireText(const Json& object, const char* name);
void requireNumber(const Json& object, const char* name);
// A present text member as QString, empty when absent; another type throws.
[[nodiscard]] QString optionalText(const Json& object, const char* name);

}  // namespace pv::market
