// Stored form of "register.sort.v1": a JSON object, compact, members in this
// order: {"field":<one of the ten fields>,"ascending":<boolean>}.
#include "core/json_text.h"
#include "database/values/register/register_sort.h"

#include <algorithm>
#include <string>

#include <nlohmann/json.hpp>

namespace pv {

bool isRegisterSortField(const QString& field) {
  return std::any_of(kRegisterSortFields.begin(), kRegisterSortFields.end(),
                     [&field](const char* name) { return field == QLatin1String(name); });
}

QString RegisterSort::toString() const {
  return QStringLiteral("RegisterSort(%1, %2)")
      .arg(field, ascending ? QStringLiteral("ascending") : QStringLiteral("descending"));
}

QString RegisterSort::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["field"] = field.toStdString();
  json["ascending"] = ascending;
  return QString::fromStdString(dumpJson(json));
}

RegisterSort RegisterSort::fromJson(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return {};
  const OrderedJson json = parseOrderedJson(stored->toStdString());
  if (!json.is_object()) return {};
  const auto field = json.find("field");
  const auto ascending = json.find("ascending");
  if (field == json.end() || !field->is_string() || ascending == json.end() || !ascending->is_boolean()) return {};
  RegisterSort sort{QString::fromStdString(field->get<std::string>()), ascending->get<bool>()};
  return isRegisterSortField(sort.field) ? sort : RegisterSort{};
}

}  // namespace pv
