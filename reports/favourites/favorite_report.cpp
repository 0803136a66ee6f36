#include "reports/favourites/favorite_report.h"

#include <nlohmann/json.hpp>

#include <array>
#include <limits>
#include <string>

#include "core/json_text.h"

namespace pv {

namespace {

constexpr std::array<std::pair<ReportKind, const char*>, 13> kKindNames{{
    {ReportKind::account, "account"},
    {ReportKind::cashflow, "cashflow"},
    {ReportKind::last30Days, "last30Days"},
    {ReportKind::transactions, "transactions"},
    {ReportKind::category, "category"},
    {ReportKind::subcategory, "subcategory"},
    {ReportKind::categoryByMonth, "categoryByMonth"},
    {ReportKind::subcategoryByMonth, "subcategoryByMonth"},
    {ReportKind::payee, "payee"},
    {ReportKind::payeeByMonth, "payeeByMonth"},
    {ReportKind::budgetCategory, "budgetCategory"},
    {ReportKind::budgetSubcategory, "budgetSubcategory"},
    {ReportKind::performanceByInvestments, "performanceByInvestments"},
}};

std::string utf8(const QString& text) { return text.toStdString(); }
QString textFromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

OrderedJson idsJson(const std::set<qint64>& ids) {
  OrderedJson array = OrderedJson::array();
  for (const qint64 id : ids) array.push_back(id);  // a set iterates ascending
  return array;
}

// What one key of the criteria reads as: absent gives the default, a value
// of the wrong type makes the criteria unreadable.
struct Reader {
  const OrderedJson& object;
  bool ok = true;

  const OrderedJson* find(const char* key) const {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
  }
  bool flag(const char* key, bool absent) {
    const OrderedJson* value = find(key);
    if (value == nullptr) return absent;
    if (!value->is_boolean()) {
      ok = false;
      return absent;
    }
    return value->get<bool>();
  }
  std::set<qint64> ids(const char* key) {
    std::set<qint64> read;
    const OrderedJson* value = find(key);
    if (value == nullptr) return read;
    if (!value->is_array()) {
      ok = false;
      return read;
    }
    for (const OrderedJson& element : *value) {
      if (element.is_number_unsigned() &&
          element.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
        read.insert(static_cast<qint64>(element.get<std::uint64_t>()));
      } else if (element.is_number_integer() && !element.is_number_unsigned()) {
        read.insert(element.get<std::int64_t>());
      } else {
        ok = false;
      }
    }
    return read;
  }
};

// The token of one of the period types, exactly, or a custom period with
// both days read.
std::optional<Period> periodOf(const OrderedJson* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const QString text = textFromUtf8(value->get<std::string>());
  if (text.startsWith(QLatin1StringView("CUSTOM_DATES"))) {
    const Period period = Period::parse(text);
    if (!period.customStart().has_value() || !period.customEnd().has_value()) return std::nullopt;
    return period;
  }
  for (const CodedValue<PeriodType>& coded : codedValues<PeriodType>()) {
    if (periodToken(coded.value) == text) return Period::parse(text);
  }
  return std::nullopt;
}

}  // namespace

QString reportKindName(ReportKind kind) {
  for (const auto& [k, name] : kKindNames) {
    if (k == kind) return QString::fromLatin1(name);
  }
  return {};
}

OrderedJson favoriteCriteriaToJson(const ReportFilterCriteria& c) {
  OrderedJson json = OrderedJson::object();
  json["period"] = utf8(c.period.serialize());
  json["periodChosen"] = c.periodChosen;
  json["useDateFilter"] = c.useDateFilter;
  json["useAccountsFilter"] = c.useAccountsFilter;
  json["accountIds"] = idsJson(c.accountIds);
  json["useCategoriesFilter"] = c.useCategoriesFilter;
  json["categoryIds"] = idsJson(c.categoryIds);
  json["usePayeesFilter"] = c.usePayeesFilter;
  json["payeeIds"] = idsJson(c.payeeIds);
  json["useTagsFilter"] = c.useTagsFilter;
  json["tagIds"] = idsJson(c.tagIds);
  json["text"] = utf8(c.text);
  json["includeTransfers"] = c.includeTransfers;
  json["includeClosedAccounts"] = c.includeClosedAccounts;
  json["showSubTotals"] = c.showSubTotals.has_value() ? OrderedJson(*c.showSubTotals) : OrderedJson(nullptr);
  json["hideZeroRows"] = c.hideZeroRows;
  return json;
}

ReportCriteria favoriteCriteriaFromJson(const OrderedJson& value) {
  if (!value.is_object()) return nullptr;
  Reader read{value};
  const std::optional<Period> period = periodOf(read.find("period"));
  if (!period.has_value()) return nullptr;
  ReportFilterCriteria c{.period = *period};
  c.periodChosen = read.flag("periodChosen", false);
  c.useDateFilter = read.flag("useDateFilter", true);
  c.useAccountsFilter = read.flag("useAccountsFilter", false);
  c.accountIds = read.ids("accountIds");
  c.useCategoriesFilter = read.flag("useCategoriesFilter", false);
  c.categoryIds = read.ids("categoryIds");
  c.usePayeesFilter = read.flag("usePayeesFilter", false);
  c.payeeIds = read.ids("payeeIds");
  c.useTagsFilter = read.flag("useTagsFilter", false);
  c.tagIds = read.ids("tagIds");
  if (const OrderedJson* text = read.find("text")) {
    if (text->is_string()) {
      c.text = textFromUtf8(text->get<std::string>());
    } else {
      read.ok = false;
    }
  }
  c.includeTransfers = read.flag("includeTransfers", false);
  c.includeClosedAccounts = read.flag("includeClosedAccounts", true);
  if (const OrderedJson* subtotals = read.find("showSubTotals")) {
    if (subtotals->is_boolean()) {
      c.showSubTotals = subtotals->get<bool>();
    } else if (!subtotals->is_null()) {
      read.ok = false;
    }
  }
  c.hideZeroRows = read.flag("hideZeroRows", false);
  if (!read.ok) return nullptr;
  return makeCriteria(std::move(c));
}

OrderedJson FavoriteReport::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["name"] = utf8(name);
  json["kind"] = utf8(reportKindName(kind));
  json["criteria"] = favoriteCriteriaToJson(*criteria);
  return json;
}

std::optional<FavoriteReport> FavoriteReport::fromJson(const OrderedJson& value) {
  if (!value.is_object()) return std::nullopt;
  const auto name = value.find("name");
  if (name == value.end() || !name->is_string()) return std::nullopt;
  const QString read = textFromUtf8(name->get<std::string>());
  if (read.trimmed().isEmpty()) return std::nullopt;
  const auto kind = value.find("kind");
  if (kind == value.end() || !kind->is_string()) return std::nullopt;
  const std::string kindName = kind->get<std::string>();
  std::optional<ReportKind> found;
  for (const auto& [k, n] : kKindNames) {
    if (kindName == n) found = k;
  }
  if (!found.has_value()) return std::nullopt;
  const auto criteria = value.find("criteria");
  if (criteria == value.end()) return std::nullopt;
  ReportCriteria readCriteria = favoriteCriteriaFromJson(*criteria);
  if (!readCriteria) return std::nullopt;
  return FavoriteReport{read, *found, std::move(readCriteria)};
}

}  // namespace pv
