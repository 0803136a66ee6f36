#include "database/schema/wire_children.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <utility>

namespace pv {
namespace {

using Json = nlohmann::ordered_json;

// Thrown inside the parser only; the public function turns it into none.
struct WrongType {};

QString fromStd(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString textOf(const Json& value) {
  if (!value.is_string()) throw WrongType{};
  return fromStd(value.get_ref<const std::string&>());
}

qint64 integerOf(const Json& value) {
  if (value.is_number_unsigned()) {
    if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) throw WrongType{};
  } else if (!value.is_number_integer()) {
    throw WrongType{};
  }
  return value.get<qint64>();
}

WireLine lineOf(const Json& item) {
  if (!item.is_object()) throw WrongType{};
  WireLine line;
  bool hasAmount = false;
  for (const auto& [key, value] : item.items()) {
    if (key == "a") {
      line.a = textOf(value);
      if (!Decimal::parse(QStringView(line.a)).has_value()) throw WrongType{};
      hasAmount = true;
    } else if (value.is_null()) {
      // A null member counts as absent.
    } else if (key == "k") {
      line.k = textOf(value);
    } else if (key == "x") {
      line.x = textOf(value);
    } else if (key == "c") {
      line.c = textOf(value);
    } else if (key == "u") {
      line.u = integerOf(value);
    } else if (key == "f") {
      line.f = textOf(value);
    } else if (key == "g") {
      line.g = textOf(value);
    }
  }
  if (!hasAmount) throw WrongType{};
  return line;
}

WireChildren childrenOf(const Json& value) {
  if (!value.is_object()) throw WrongType{};
  WireChildren children;
  for (const auto& [key, member] : value.items()) {
    if (key == "s") {
      if (!member.is_array()) throw WrongType{};
      std::vector<WireLine> lines;
      lines.reserve(member.size());
      for (const Json& item : member) lines.push_back(lineOf(item));
      children.s = std::move(lines);
    } else if (key == "t") {
      if (!member.is_array()) throw WrongType{};
      std::vector<QString> tags;
      tags.reserve(member.size());
      for (const Json& item : member) tags.push_back(textOf(item));
      children.t = std::move(tags);
    }
  }
  return children;
}

std::string toStd(const QString& text) { return text.toStdString(); }

}  // namespace

std::optional<Decimal> WireLine::amount() const { return Decimal::parse(QStringView(a)); }

bool WireChildren::empty() const noexcept { return (!s || s->empty()) && (!t || t->empty()); }

Json WireChildren::toJson() const {
  if (!s && !t) return Json();
  Json object = Json::object();
  if (s) {
    Json lines = Json::array();
    for (const WireLine& line : *s) {
      Json item = Json::object();
      item["a"] = toStd(line.a);
      if (line.k) item["k"] = toStd(*line.k);
      if (line.x) item["x"] = toStd(*line.x);
      if (!line.c.isEmpty()) item["c"] = toStd(line.c);
      if (line.u) item["u"] = *line.u;
      if (line.f && !line.f->isEmpty()) item["f"] = toStd(*line.f);
      if (line.g && !line.g->isEmpty()) item["g"] = toStd(*line.g);
      lines.push_back(std::move(item));
    }
    object["s"] = std::move(lines);
  }
  if (t) {
    Json tags = Json::array();
    for (const QString& tag : *t) tags.push_back(toStd(tag));
    object["t"] = std::move(tags);
  }
  return object;
}

std::optional<WireChildren> parseWireChildren(const Json& value) noexcept {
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
