#include "documents/recents/document_meta.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "core/error.h"
#include "documents/local_time_text.h"

namespace pv {
namespace {

using MetaJson = nlohmann::ordered_json;

QString textOf(const MetaJson& value) { return QString::fromStdString(value.get<std::string>()); }

// A member that must be a text when given; null counts as not given.
std::optional<QString> optionalMemberText(const MetaJson& entry, const char* member) {
  const auto found = entry.find(member);
  if (found == entry.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw ArgumentError(member, "must be a string");
  return textOf(*found);
}

// A count, truncated to an integer; one no integer can hold counts as unknown.
std::optional<qint64> optionalCount(const MetaJson& entry, const char* member) {
  const auto found = entry.find(member);
  if (found == entry.end() || found->is_null()) return std::nullopt;
  if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<qint64>();
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(value);
  }
  if (!found->is_number_float()) throw ArgumentError(member, "must be a number");
  const double value = std::trunc(found->get<double>());
  // 2^63 is the first double past the range.
  if (!std::isfinite(value) || value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<qint64>(value);
}

}  // namespace

QString documentNameOf(const QString& path) {
  QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0) name.truncate(dot);
  return name;
}

MetaJson DocumentMeta::toJson() const {
  MetaJson json = MetaJson::object();
  json["path"] = path.toStdString();
  json["name"] = name.toStdString();
  json["lastOpened"] = localTimeText(lastOpened).toStdString();
  if (accounts.has_value()) json["accounts"] = *accounts;
  if (transactions.has_value()) json["transactions"] = *transactions;
  if (documentUid.has_value()) json["documentUid"] = documentUid->toStdString();
  return json;
}

std::optional<DocumentMeta> DocumentMeta::fromEntry(const MetaJson& entry) {
  if (entry.is_string()) {
    const QString path = textOf(entry);
    if (path.isEmpty()) return std::nullopt;
    DocumentMeta meta;
    meta.path = path;
    meta.name = documentNameOf(path);
    return meta;
  }
  if (!entry.is_object()) return std::nullopt;
  const auto pathMember = entry.find("path");
  if (pathMember == entry.end() || !pathMember->is_string()) return std::nullopt;
  DocumentMeta meta;
  meta.path = textOf(*pathMember);
  if (meta.path.isEmpty()) return std::nullopt;
  meta.name = optionalMemberText(entry, "name").value_or(documentNameOf(meta.path));
  if (const std::optional<QString> opened = optionalMemberText(entry, "lastOpened")) {
    if (const std::optional<QDateTime> parsed = parseLocalTimeText(*opened)) meta.lastOpened = *parsed;
  }
  meta.accounts = optionalCount(entry, "accounts");
  meta.transactions = optionalCount(entry, "transactions");
  meta.documentUid = optionalMemberText(entry, "documentUid");
  return meta;
}

}  // namespace pv
