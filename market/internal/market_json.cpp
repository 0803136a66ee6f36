#include "core/json_text.h"
#include "market/internal/market_json.h"

#include <string>
#include <vector>

namespace pv::market {
namespace {

// The DOM builder with one change: a number that is not an integer keeps its
// text (as a binary value) in place of a double.
class ExactNumbers : public nlohmann::detail::json_sax_dom_parser<Json> {
 public:
  explicit ExactNumbers(Json& into) : json_sax_dom_parser(into, /*allow_exceptions=*/false) {}
  bool number_float(double /*value*/, const std::string& text) {
    Json::binary_t bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    return binary(bytes);
  }
};

std::optional<Decimal> fromText(const QString& text) {
  const QString trimmed = text.trimmed();
  return Decimal::parse(QStringView(trimmed));
}

}  // namespace

Json parseAnswer(const QByteArray& body) {
  Json root;
  ExactNumbers builder(root);
  const bool read = Json::sax_parse(body.constData(), body.constData() + body.size(), &builder,
                                    nlohmann::detail::input_format_t::json, /*strict=*/true);
  if (!read || builder.is_errored()) throw MalformedAnswer("the answer is not JSON");
  return root;
}

bool isNumber(const Json& value) {
  return value.is_number() || value.is_binary();
}

const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::optional<Decimal> num(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (value->is_number_integer() || value->is_number_unsigned() || value->is_binary()) {
    const std::string text = value->is_binary()
                                 ? std::string(value->get_binary().begin(), value->get_binary().end())
                                 : dumpJson(*value);
    return Decimal::parse(std::string_view(text));
  }
  if (value->is_string()) return fromText(QString::fromStdString(value->get<std::string>()));
  return fromText(QString::fromStdString(dumpJson(*value)));
}

std::optional<Decimal> numStr(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw MalformedAnswer("a number given as a text was not a text");
  return fromText(QString::fromStdString(value->get<std::string>()));
}

void requireText(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value != nullptr && !value->is_null() && !value->is_string()) throw MalformedAnswer("a text member of another type");
}

void requireNumber(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value != nullptr && !value->is_null() && !isNumber(*value)) throw MalformedAnswer("a number member of another type");
}

QString optionalText(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value == nullptr || value->is_null()) return {};
  if (!value->is_string()) throw MalformedAnswer("a text member of another type");
  return QString::fromStdString(value->get<std::string>());
}

}  // namespace pv::market
