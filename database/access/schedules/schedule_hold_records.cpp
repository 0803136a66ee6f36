#include "database/access/schedules/schedule_hold_records.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

#include "core/json_text.h"
#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"

// Stored form of "catch_up.holds_v1":
//   holds  := "{" [ uid ":" record { "," uid ":" record } ] "}"
//   record := "{" "\"t\":" integer "," "\"f\":" integer "," "\"e\":" boolean "}"
// Readers accept the members in any order and skip what does not read.

namespace pv {
namespace {

const QString kKey = QString(settingKeys::kScheduleHolds);

// A JSON integer that fits a signed 64-bit value; texts, booleans and
// fractions are not integers.
std::optional<qint64> integerOf(const nlohmann::ordered_json& value) {
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return std::nullopt;
    return static_cast<qint64>(unsignedValue);
  }
  if (value.is_number_integer()) return value.get<qint64>();
  return std::nullopt;
}

}  // namespace

nlohmann::ordered_json ScheduleHold::toJson() const {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  record["t"] = type;
  record["f"] = frequencyCode;
  record["e"] = released;
  return record;
}

std::optional<ScheduleHold> ScheduleHold::fromJson(const nlohmann::ordered_json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto t = value.find("t");
  const auto f = value.find("f");
  if (t == value.end() || f == value.end()) return std::nullopt;
  const std::optional<qint64> type = integerOf(*t);
  const std::optional<qint64> frequencyCode = integerOf(*f);
  if (!type.has_value() || !frequencyCode.has_value()) return std::nullopt;
  const auto e = value.find("e");
  const bool released = e != value.end() && e->is_boolean() && e->get<bool>();
  return ScheduleHold{*type, *frequencyCode, released};
}

ScheduleHolds parseScheduleHolds(const std::optional<QString>& stored) {
  if (!stored.has_value()) return {};
  const nlohmann::ordered_json parsed = parseOrderedJson(stored->toStdString());
  if (parsed.is_discarded() || !parsed.is_object()) return {};
  ScheduleHolds holds;
  for (const auto& [uid, value] : parsed.items()) {
    if (std::optional<ScheduleHold> hold = ScheduleHold::fromJson(value)) {
      holds.insert_or_assign(QString::fromStdString(uid), *hold);
    }
  }
  return holds;
}

QString scheduleHoldsText(const ScheduleHolds& holds) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [uid, hold] : holds) object[uid.toStdString()] = hold.toJson();
  return QString::fromStdString(dumpJson(object));
}

ScheduleHolds readScheduleHolds(const AppDatabase& db, Connection& connection) {
  return parseScheduleHolds(readSetting(connection, db.settings(), kKey));
}

ScheduleHolds readScheduleHolds(AppDatabase& db, TransactionContext& tx) {
  return parseScheduleHolds(db.getSetting(tx, kKey));
}

QFuture<ScheduleHolds> readScheduleHolds(AppDatabase& db) {
  return db.transaction<ScheduleHolds>([&db](TransactionContext& tx) { return readScheduleHolds(db, tx); });
}

void writeScheduleHolds(AppDatabase& db, TransactionContext& tx, const ScheduleHolds& holds) {
  if (holds.empty()) {
    db.clearSetting(tx, kKey);
  } else {
    db.setSetting(tx, kKey, scheduleHoldsText(holds));
  }
}

QFuture<void> writeScheduleHolds(AppDatabase& db, ScheduleHolds holds) {
  return db.transaction<void>(
      [&db, holds = std::move(holds)](TransactionContext& tx) { writeScheduleHolds(db, tx, holds); });
}

}  // namespace pv
