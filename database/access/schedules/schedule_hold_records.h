// The catch-up's hold records, kept in the setting "catch_up.holds_v1" as one
// JSON object keyed by schedule uid, each value {"t": type, "f": frequency
// code, "e": released}. This is the one reader and writer of that setting;
// the catch-up decides holds from it and the doctor's snapshot reads it. The
// forms over a connection or a transaction join whatever transaction is open
// on it. Worker thread only, except the pure functions; its futures finish
// on the document's database worker thread.
#pragma once

#include <QFuture>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// A schedule's type and frequency code when its record was made (or last
// compared), and whether a change of either has released it for good.
struct ScheduleHold {
  qint64 type = 0;
  qint64 frequencyCode = 0;
  bool released = false;

  // {"t", "f", "e"} in that order.
  [[nodiscard]] nlohmann::ordered_json toJson() const;
  // A hold only from an object whose "t" and "f" are integers (not texts,
  // booleans or fractions); "e" is released only when it is JSON true.
  [[nodiscard]] static std::optional<ScheduleHold> fromJson(const nlohmann::ordered_json& value);

  friend bool operator==(const ScheduleHold&, const ScheduleHold&) = default;
};

// By schedule uid.
using ScheduleHolds = std::map<QString, ScheduleHold>;

// The records a stored text holds: empty for an absent text, one that is not
// JSON or not an object; entries that do not read as a hold are left out.
[[nodiscard]] ScheduleHolds parseScheduleHolds(const std::optional<QString>& stored);
// The stored text of the records, in uid order.
[[nodiscard]] QString scheduleHoldsText(const ScheduleHolds& holds);

// The stored records; never fails on the stored text.
[[nodiscard]] ScheduleHolds readScheduleHolds(const AppDatabase& db, Connection& connection);
[[nodiscard]] ScheduleHolds readScheduleHolds(AppDatabase& db, TransactionContext& tx);
[[nodiscard]] QFuture<ScheduleHolds> readScheduleHolds(AppDatabase& db);

// Stores the records; no records clear the setting.
void writeScheduleHolds(AppDatabase& db, TransactionContext& tx, const ScheduleHolds& holds);
[[nodiscard]] QFuture<void> writeScheduleHolds(AppDatabase& db, ScheduleHolds holds);

}  // namespace pv
