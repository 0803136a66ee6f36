// A favourite report: a name the user gave to a report kind with its whole
// criteria, and its JSON form in the document's "reports.favorites".
// Immutable values; pure; any thread.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

#include "reports/criteria/report_filter_criteria.h"
#include "reports/criteria/report_kind.h"

namespace pv {

struct FavoriteReport {
  QString name;
  ReportKind kind;
  ReportCriteria criteria;  // never null

  [[nodiscard]] FavoriteReport withName(QString newName) const { return {std::move(newName), kind, criteria}; }
  // {"name", "kind", "criteria"} in this order.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // None unless an object with a non-blank "name" (kept as it is), one of
  // the thirteen kind names and readable criteria.
  [[nodiscard]] static std::optional<FavoriteReport> fromJson(const nlohmann::ordered_json& value);

  friend bool operator==(const FavoriteReport& a, const FavoriteReport& b) {
    return a.name == b.name && a.kind == b.kind && *a.criteria == *b.criteria;
  }
};

// The stored name of a kind: "account", "cashflow", "last30Days", ...
[[nodiscard]] QString reportKindName(ReportKind kind);

// All sixteen keys in their stored order, id sets ascending.
[[nodiscard]] nlohmann::ordered_json favoriteCriteriaToJson(const ReportFilterCriteria& criteria);
// None when the value is no object, "period" is missing or not accepted, or
// a present key holds a value of the wrong type; absent keys take their
// defaults.
[[nodiscard]] ReportCriteria favoriteCriteriaFromJson(const nlohmann::ordered_json& value);

}  // namespace pv
