#include "core/json_text.h"
#include "database/schema/internal/std_strings.h"
#include "database/schema/schedule_children.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace pv {
namespace {

struct Malformed {
  QString reason;
};

QString requireText(const OrderedJson& value, const char* key) {
  if (!value.is_string()) throw Malformed{QStringLiteral("\"%1\" is not text").arg(QLatin1String(key))};
  return internal::fromStd(value.get_ref<const std::string&>());
}

ScheduleChildLine readLine(const OrderedJson& item) {
  if (!item.is_object()) throw Malformed{QStringLiteral("a line is not an object")};
  const auto a = item.find("a");
  if (a == item.end()) throw Malformed{QStringLiteral("a line has no \"a\"")};
  const std::optional<Decimal> amount = Decimal::parse(QStringView(requireText(*a, "a")));
  if (!amount) throw Malformed{QStringLiteral("\"a\" is not decimal text")};
  ScheduleChildLine line;
  line.amount = *amount;
  for (const auto& [key, value] : item.items()) {
    if (key == "a") continue;
    // A null member counts as absent; a null "a" or unknown key stays malformed.
    if (value.is_null() && (key == "k" || key == "x" || key == "c" || key == "u" || key == "f" || key == "g")) {
      continue;
    }
    if (key == "k") {
      line.categoryUid = requireText(value, "k");
    } else if (key == "x") {
      line.transferAccountUid = requireText(value, "x");
    } else if (key == "c") {
      line.comment = requireText(value, "c");
    } else if (key == "f") {
      line.amountExpression = requireText(value, "f");
    } else if (key == "g") {
      line.transferAmountExpression = requireText(value, "g");
    } else if (key == "u") {
      if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
          throw Malformed{QStringLiteral("\"u\" is out of range")};
        }
      } else if (!value.is_number_integer()) {
        throw Malformed{QStringLiteral("\"u\" is not an integer")};
      }
      line.u = value.get<qint64>();
    } else {
      throw Malformed{QStringLiteral("a line has the unknown key \"%1\"").arg(internal::fromStd(key))};
    }
  }
  return line;
}

ScheduleChildren readDocument(const OrderedJson& document) {
  if (!document.is_object()) throw Malformed{QStringLiteral("not an object")};
  ScheduleChildren children;
  for (const auto& [key, value] : document.items()) {
    if (key == "s") {
      if (!value.is_array()) throw Malformed{QStringLiteral("\"s\" is not a list")};
      for (const OrderedJson& item : value) children.lines.push_back(readLine(item));
    } else if (key == "t") {
      if (!value.is_array()) throw Malformed{QStringLiteral("\"t\" is not a list")};
      for (const OrderedJson& item : value) children.tagUids.push_back(requireText(item, "t"));
    } else {
      throw Malformed{QStringLiteral("unknown key \"%1\"").arg(internal::fromStd(key))};
    }
  }
  return children;
}

}  // namespace

ScheduleChildrenRead readScheduleChildren(const std::optional<QString>& stored) noexcept {
  try {
    if (!stored || stored->isEmpty()) return ScheduleChildren{};
    const std::string text = stored->toStdString();
    const OrderedJson document = parseOrderedJson(text);
    if (document.is_discarded()) return MalformedScheduleChildren{QStringLiteral("not JSON")};
    return readDocument(document);
  } catch (const Malformed& malformed) {
    return MalformedScheduleChildren{malformed.reason};
  } catch (const std::exception&) {
    // Allocation failure or a library refusal: still a value the caller can hold on.
    return MalformedScheduleChildren{QStringLiteral("unreadable")};
  }
}

std::optional<QString> writeScheduleChildren(const ScheduleChildren& children) {
  if (children.empty()) return std::nullopt;
  OrderedJson document = OrderedJson::object();
  if (!children.lines.empty()) {
    OrderedJson lines = OrderedJson::array();
    for (const ScheduleChildLine& line : children.lines) {
      OrderedJson item = OrderedJson::object();
      item["a"] = line.amount.toStdString();
      if (line.categoryUid) item["k"] = internal::toStd(*line.categoryUid);
      if (line.transferAccountUid) item["x"] = internal::toStd(*line.transferAccountUid);
      if (!line.comment.isEmpty()) item["c"] = internal::toStd(line.comment);
      if (!line.amountExpression.isEmpty()) item["f"] = internal::toStd(line.amountExpression);
      if (!line.transferAmountExpression.isEmpty()) item["g"] = internal::toStd(line.transferAmountExpression);
      lines.push_back(std::move(item));
    }
    document["s"] = std::move(lines);
  }
  if (!children.tagUids.empty()) {
    OrderedJson list = OrderedJson::array();
    for (const QString& tag : children.tagUids) list.push_back(internal::toStd(tag));
    document["t"] = std::move(list);
  }
  return QString::fromStdString(dumpJson(document));
}

namespace {

// The stored document when it reads under the strict rules; none otherwise
// and for an empty value.
std::optional<OrderedJson> storedDocument(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return std::nullopt;
  if (!std::holds_alternative<ScheduleChildren>(readScheduleChildren(stored))) return std::nullopt;
  return parseOrderedJson(stored->toStdString());
}

}  // namespace

std::optional<RewrittenScheduleChildren> rewriteScheduleChildren(const std::optional<QString>& stored,
                                                                 const ScheduleChildrenRewrite& rewrite) {
  std::optional<OrderedJson> document = storedDocument(stored);
  if (!document) return std::nullopt;
  bool changed = false;
  const auto mapKey = [&changed](OrderedJson& line, const char* key, const auto& mapping) {
    const auto found = line.find(key);
    if (!mapping || found == line.end() || found->is_null()) return;
    const QString current = internal::fromStd(found->template get_ref<const std::string&>());
    const std::optional<QString> mapped = mapping(current);
    if (mapped == current) return;
    changed = true;
    if (mapped) {
      *found = internal::toStd(*mapped);
    } else {
      line.erase(found);
    }
  };
  if (const auto lines = document->find("s"); lines != document->end()) {
    for (std::size_t i = 0; i < lines->size(); ++i) {
      if (rewrite.onLine && !rewrite.onLine(i)) continue;
      mapKey((*lines)[i], "k", rewrite.category);
      mapKey((*lines)[i], "x", rewrite.account);
    }
  }
  if (const auto tags = document->find("t"); rewrite.keepTag && tags != document->end()) {
    OrderedJson kept = OrderedJson::array();
    for (const OrderedJson& tag : *tags) {
      if (rewrite.keepTag(internal::fromStd(tag.get_ref<const std::string&>()))) kept.push_back(tag);
    }
    if (kept.size() != tags->size()) {
      changed = true;
      if (kept.empty()) {
        document->erase(tags);
      } else {
        *tags = std::move(kept);
      }
    }
  }
  if (!changed) return std::nullopt;
  const auto lines = document->find("s");
  if (document->empty() || (document->size() == 1 && lines != document->end() && lines->empty())) {
    return RewrittenScheduleChildren{};
  }
  return RewrittenScheduleChildren{QString::fromStdString(dumpJson(*document))};
}

std::vector<QString> storedLineAmounts(const std::optional<QString>& stored) {
  std::vector<QString> amounts;
  const std::optional<OrderedJson> document = storedDocument(stored);
  if (!document) return amounts;
  if (const auto lines = document->find("s"); lines != document->end()) {
    for (const OrderedJson& line : *lines) {
      amounts.push_back(internal::fromStd(line.at("a").get_ref<const std::string&>()));
    }
  }
  return amounts;
}

std::optional<WireChildren> decodeScheduleChildren(const std::optional<QString>& stored) noexcept {
  if (!stored || stored->isEmpty()) return WireChildren{};
  try {
    const OrderedJson document = parseOrderedJson(stored->toStdString());
    if (document.is_discarded()) return std::nullopt;
    return parseWireChildren(document);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<QString> encodeScheduleChildren(const WireChildren& children) {
  if (children.empty()) return std::nullopt;
  WireChildren kept = children;
  if (kept.s && kept.s->empty()) kept.s.reset();
  if (kept.t && kept.t->empty()) kept.t.reset();
  return QString::fromStdString(dumpJson(kept.toJson()));
}

std::optional<WireChildren> rewriteScheduleChildren(const WireChildren& children, const WireChildrenRewrite& rewrite) {
  WireChildren out = children;
  bool changed = false;
  const auto map = [&changed](std::optional<QString>& uid, const std::function<QString(const QString&)>& mapping) {
    if (!uid || !mapping) return;
    QString mapped = mapping(*uid);
    if (mapped == *uid) return;
    changed = true;
    uid = std::move(mapped);
  };
  if (out.s) {
    for (WireLine& line : *out.s) {
      map(line.k, rewrite.category);
      map(line.x, rewrite.account);
    }
  }
  if (out.t && rewrite.tag) {
    for (QString& uid : *out.t) uid = rewrite.tag(uid);
    changed = changed || *out.t != *children.t;
  }
  if (out.t && rewrite.keepTag) {
    std::vector<QString> kept;
    for (const QString& uid : *out.t) {
      if (rewrite.keepTag(uid)) kept.push_back(uid);
    }
    changed = changed || kept.size() != out.t->size();
    out.t = std::move(kept);
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace pv
