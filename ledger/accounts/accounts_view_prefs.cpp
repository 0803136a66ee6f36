#include "ledger/accounts/accounts_view_prefs.h"
#include "app/state/state_container.h"
#include "core/json_text.h"

#include <nlohmann/json.hpp>


namespace pv {
namespace {

using ViewPrefsJson = nlohmann::ordered_json;

ViewPrefsJson keysOf(const std::set<QString>& keys) {
  ViewPrefsJson out = ViewPrefsJson::array();
  for (const QString& key : keys) out.push_back(key.toStdString());
  return out;
}

void readKeys(const ViewPrefsJson& json, const char* name, std::set<QString>& into) {
  const auto found = json.find(name);
  if (found == json.end() || !found->is_array()) return;
  for (const ViewPrefsJson& key : *found) {
    if (key.is_string()) into.insert(QString::fromStdString(key.get<std::string>()));
  }
}

void readFlag(const ViewPrefsJson& json, const char* name, bool& into) {
  const auto found = json.find(name);
  if (found != json.end() && found->is_boolean()) into = found->get<bool>();
}

}  // namespace

QString encodeAccountsViewPrefs(const AccountsViewPrefs& prefs) {
  ViewPrefsJson json = ViewPrefsJson::object();
  if (prefs.groupBy) json["groupBy"] = nameOf(*prefs.groupBy).toStdString();
  json["collapsed"] = keysOf(prefs.collapsed);
  json["homeCollapsed"] = keysOf(prefs.homeCollapsed);
  json["showClosed"] = prefs.showClosed;
  json["hideZero"] = prefs.hideZero;
  json["sortBy"] = idOf(prefs.sortBy).toStdString();
  json["showAvailable"] = prefs.showAvailable;
  return QString::fromStdString(dumpJson(json));
}

AccountsViewPrefs decodeAccountsViewPrefs(const std::optional<QString>& stored) {
  AccountsViewPrefs prefs;
  if (!stored || stored->trimmed().isEmpty()) return prefs;
  const ViewPrefsJson json = parseOrderedJson(stored->toStdString());
  if (!json.is_object()) return prefs;
  if (const auto groupBy = json.find("groupBy"); groupBy != json.end() && !groupBy->is_null()) {
    if (!groupBy->is_string()) return prefs;  // of another kind: the whole value is the default
    prefs.groupBy = accountGroupByFromName(QString::fromStdString(groupBy->get<std::string>()));
  }
  readKeys(json, "collapsed", prefs.collapsed);
  readKeys(json, "homeCollapsed", prefs.homeCollapsed);
  readFlag(json, "showClosed", prefs.showClosed);
  readFlag(json, "hideZero", prefs.hideZero);
  readFlag(json, "showAvailable", prefs.showAvailable);
  if (const auto sortBy = json.find("sortBy"); sortBy != json.end() && sortBy->is_string()) {
    prefs.sortBy = accountSortByFromId(QString::fromStdString(sortBy->get<std::string>()));
  }
  return prefs;
}

void AccountsViewPrefsController::setCollapsed(const QString& sectionKey, bool collapsed, bool home) {
  AccountsViewPrefs next = state();
  std::set<QString>& keys = home ? next.homeCollapsed : next.collapsed;
  if (collapsed) {
    keys.insert(sectionKey);
  } else {
    keys.erase(sectionKey);
  }
  change(std::move(next));
}

void AccountsViewPrefsController::setGroupBy(std::optional<AccountGroupBy> groupBy) {
  if (!groupBy) return;
  AccountsViewPrefs next = state();
  next.groupBy = groupBy;
  change(std::move(next));
}

void AccountsViewPrefsController::setSortBy(AccountSortBy sortBy) {
  AccountsViewPrefs next = state();
  next.sortBy = sortBy;
  change(std::move(next));
}

void AccountsViewPrefsController::setShowClosed(bool show) {
  AccountsViewPrefs next = state();
  next.showClosed = show;
  change(std::move(next));
}

void AccountsViewPrefsController::setHideZero(bool hide) {
  AccountsViewPrefs next = state();
  next.hideZero = hide;
  change(std::move(next));
}

void AccountsViewPrefsController::setShowAvailable(bool show) {
  AccountsViewPrefs next = state();
  next.showAvailable = show;
  change(std::move(next));
}

const ControllerProvider<AccountsViewPrefsController> accountsViewPrefsProvider(
    QStringLiteral("accountsViewPrefsProvider"), [] { return std::make_unique<AccountsViewPrefsController>(); });


const ComputedProvider<AccountSortBy> accountSortByProvider(
    QStringLiteral("accountSortByProvider"), [](Ref& ref) { return ref.watch(accountsViewPrefsProvider).sortBy; });

}  // namespace pv
