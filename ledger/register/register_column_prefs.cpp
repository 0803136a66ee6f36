// Stored form of "register.columns.v1": a compact JSON object of
// <user field>:<boolean> members, then "fitColumnsToWindow":true when on
// (never written as false; a missing member means false).
#include "ledger/register/register_column_prefs.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/json_text.h"
#include "database/database.h"

namespace pv {

namespace {

using ColumnPrefsJson = nlohmann::ordered_json;

}  // namespace

bool isUserColumnField(const QString& field) {
  return std::any_of(kUserColumnFields.begin(), kUserColumnFields.end(),
                     [&field](const char* name) { return field == QLatin1String(name); });
}

std::optional<bool> RegisterColumnPrefs::shownEntry(const QString& field) const {
  const auto found = std::find_if(shown.begin(), shown.end(), [&field](const auto& entry) { return entry.first == field; });
  if (found == shown.end()) return std::nullopt;
  return found->second;
}

bool RegisterColumnPrefs::hidden(const QString& field, bool hiddenByDefault) const {
  const std::optional<bool> entry = shownEntry(field);
  return entry ? !*entry : hiddenByDefault;
}

RegisterColumnPrefs RegisterColumnPrefs::withShown(const QString& field, bool show) const {
  if (!isUserColumnField(field)) return *this;
  RegisterColumnPrefs next = *this;
  const auto found =
      std::find_if(next.shown.begin(), next.shown.end(), [&field](const auto& entry) { return entry.first == field; });
  if (found != next.shown.end()) {
    found->second = show;
  } else {
    next.shown.emplace_back(field, show);
  }
  return next;
}

RegisterColumnPrefs RegisterColumnPrefs::withFitColumns(bool fit) const {
  RegisterColumnPrefs next = *this;
  next.fitColumnsToWindow = fit;
  return next;
}

QString RegisterColumnPrefs::toJson() const {
  ColumnPrefsJson json = ColumnPrefsJson::object();
  for (const auto& [field, show] : shown) json[field.toStdString()] = show;
  if (fitColumnsToWindow) json["fitColumnsToWindow"] = true;
  return QString::fromStdString(dumpJson(json));
}

RegisterColumnPrefs RegisterColumnPrefs::fromJson(const std::optional<QString>& stored) {
  RegisterColumnPrefs prefs;
  if (!stored || stored->isEmpty()) return prefs;
  const ColumnPrefsJson json = parseOrderedJson(stored->toStdString());
  if (!json.is_object()) return prefs;
  for (const auto& [name, value] : json.items()) {
    const QString field = QString::fromStdString(name);
    if (isUserColumnField(field) && value.is_boolean()) prefs = prefs.withShown(field, value.get<bool>());
  }
  const auto fit = json.find("fitColumnsToWindow");
  prefs.fitColumnsToWindow = fit != json.end() && fit->is_boolean() && fit->get<bool>();
  return prefs;
}

RegisterColumnPrefs RegisterColumnPrefsController::build(Ref& ref) {
  AppDatabase* const db = ref.watch(databaseProvider);
  dropLoad();  // a read of the document before is dropped
  if (db != nullptr) load(db->getSetting(QString::fromLatin1(kRegisterColumnsSetting)));
  return {};
}

void RegisterColumnPrefsController::loaded(const std::optional<QString>& stored) {
  setState(RegisterColumnPrefs::fromJson(stored));
}

void RegisterColumnPrefsController::change(RegisterColumnPrefs next) {
  const QString encoded = next.toJson();
  choose(std::move(next));  // a load still under way is dropped
  if (AppDatabase* const db = container().read(databaseProvider)) {
    (void)db->setSetting(QString::fromLatin1(kRegisterColumnsSetting), encoded);
  }
}

void RegisterColumnPrefsController::setShown(const QString& field, bool show) {
  if (!isUserColumnField(field)) return;
  change(state().withShown(field, show));
}

void RegisterColumnPrefsController::setFitColumns(bool fit) { change(state().withFitColumns(fit)); }

void RegisterColumnPrefsController::reset() { change({}); }

const ControllerProvider<RegisterColumnPrefsController> registerColumnPrefsProvider(
    QStringLiteral("registerColumnPrefsProvider"), [] { return std::make_unique<RegisterColumnPrefsController>(); });

}  // namespace pv
