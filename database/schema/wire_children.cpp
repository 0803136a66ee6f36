#include "database/schema/wire_children.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "core/json_text.h"
#include "database/schema/internal/std_strings.h"

namespace pv {
namespace {

// Thrown inside the parser only; the public function turns it into none.
struct WrongType {};

QString wireText(const OrderedJson& value) {
  if (!value.is_string()) throw WrongType{};
  return internal::fromStd(value.get_ref<const std::string&>());
}

qint64 wireInteger(const OrderedJson& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) throw WrongType{};
  } else if (!value.is_number_integer()) {
    throw WrongType{};
  }
  return value.get<qint64>();
}

WireLine lineOf(const OrderedJson& item) {
  if (!item.is_object()) throw WrongType{};
  WireLine line;
  bool hasAmount = false;
  for (const auto& [key, value] : item.items()) {
    if (key == "a") {
      line.a = wireText(value);
      if (!Decimal::parse(QStringView(line.a)).has_value()) throw WrongType{};
      hasAmount = true;
    } else if (value.is_null()) {
      // A null member counts as absent.
    } else if (key == "k") {
      line.k = wireText(value);
    } else if (key == "x") {
      line.x = wireText(value);
    } else if (key == "c") {
      line.c = wireText(value);
    } else if (key == "u") {
      line.u = wireInteger(value);
    } else if (key == "f") {
      line.f = wireText(value);
    } else if (key == "g") {
      line.g = wireText(value);
    }
  }
  if (!hasAmount) throw WrongType{};
  return line;
}

WireChildren childrenOf(const OrderedJson& value) {
  if (!value.is_object()) throw WrongType{};
  WireChildren children;
  for (const auto& [key, member] : value.items()) {
    if (key == "s") {
      if (!member.is_array()) throw WrongType{};
      std::vector<WireLine> lines;
      lines.reserve(member.size());
      for (const OrderedJson& item : member) lines.push_back(lineOf(item));
      children.s = std::move(lines);
    } else if (key == "t") {
      if (!member.is_array()) throw WrongType{};
      std::vector<QString> tags;
      tags.reserve(member.size());
      for (const OrderedJson& item : member) tags.push_back(wireText(item));
      children.t = std::move(tags);
    }
  }
  return children;
}

}  // namespace

std::optional<Decimal> WireLine::amount() const { return Decimal::parse(QStringView(a)); }

bool WireChildren::empty() const noexcept { return (!s || s->empty()) && (!t || t->empty()); }

OrderedJson WireChildren::toJson() const {
  if (!s && !t) return OrderedJson();
  OrderedJson object = OrderedJson::object();
  if (s) {
    OrderedJson lines = OrderedJson::array();
    for (const WireLine& line : *s) {
      OrderedJson item = OrderedJson::object();
      item["a"] = internal::toStd(line.a);
      if (line.k) item["k"] = internal::toStd(*line.k);
      if (line.x) item["x"] = internal::toStd(*line.x);
      if (!line.c.isEmpty()) item["c"] = internal::toStd(line.c);
      if (line.u) item["u"] = *line.u;
      if (line.f && !line.f->isEmpty()) item["f"] = internal::toStd(*line.f);
      if (line.g && !line.g->isEmpty()) item["g"] = internal::toStd(*line.g);
      lines.push_back(std::move(item));
    }
    object["s"] = std::move(lines);
  }
  if (t) {
    OrderedJson tags = OrderedJson::array();
    for (const QString& tag : *t) tags.push_back(internal::toStd(tag));
    object["t"] = std::move(tags);
  }
  return object;
}

std::optional<WireChildren> parseWireChildren(const OrderedJson& value) noexcept {
  try {
    return childrenOf(value);
  } catch (const WrongType&) {
    return std::nullopt;
  } catch (const std::exception&) {
    // A library refusal or allocation failure reads as unreadable too.
    return std::nullopt;
  }
}

}  // namespace pv
