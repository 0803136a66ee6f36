// The document's key/value settings, read and written through the typed
// `settings` table. Worker thread only: each call runs on the caller's
// connection and joins whatever transaction is open on it. Failures of the
// statements throw DatabaseError.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class Connection;
class SettingsTable;

// The value under `key` (compared exactly, letter case included), or none.
[[nodiscard]] std::optional<QString> readSetting(Connection& connection, const SettingsTable& table,
                                                 const QString& key);
// Inserts or replaces. A refused write never shows the value, which may be a
// secret, in its exception text.
void writeSetting(Connection& connection, const SettingsTable& table, const QString& key, const QString& value);
// A count kept as decimal text: a missing, unreadable or negative value
// reads as 0.
[[nodiscard]] qint64 readCounterSetting(Connection& connection, const SettingsTable& table, const QString& key);
// The count a counter setting's text holds, as readCounterSetting reads it.
[[nodiscard]] qint64 counterOfText(const std::optional<QString>& text);
// No row, no change.
void deleteSetting(Connection& connection, const SettingsTable& table, const QString& key);

}  // namespace pv
