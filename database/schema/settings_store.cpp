#include "database/schema/settings_store.h"

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/integrity.h"
#include "database/tables/settings_table.h"

namespace pv {

std::optional<QString> readSetting(Connection& connection, const SettingsTable& table, const QString& key) {
  CachedStatement statement = connection.prepareCached(u"SELECT * FROM \"settings\" WHERE \"key\" = ?");
  statement->bind(1, key);
  if (!statement->step()) return std::nullopt;
  return table.map(statement->row()).value;
}

void writeSetting(Connection& connection, const SettingsTable& table, const QString& key, const QString& value) {
  const SettingsCompanion row = SettingsCompanion::insert(key, value);
  // The table layer's own refusal quotes the companion, value included;
  // settings hold keys, so the value is masked here before the layer sees it.
  IntegrityResult check = table.validateIntegrity(row, true);
  if (!check.passed()) {
    throw InvalidDataError(QStringLiteral("SettingsCompanion(key: %1, value: <hidden>)").arg(key), std::move(check));
  }
  table.upsert(connection, row);
}

qint64 counterOfText(const std::optional<QString>& text) {
  if (!text) return 0;
  bool ok = false;
  const qint64 value = text->trimmed().toLongLong(&ok);
  return ok && value > 0 ? value : 0;
}

qint64 readCounterSetting(Connection& connection, const SettingsTable& table, const QString& key) {
  return counterOfText(readSetting(connection, table, key));
}

void deleteSetting(Connection& connection, const SettingsTable& table, const QString& key) {
  const SqlValue argument(key);
  table.deleteWhere(connection, u"\"key\" = ?", std::span(&argument, 1));
}

}  // namespace pv
