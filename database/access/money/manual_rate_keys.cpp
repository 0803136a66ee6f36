#include "database/access/money/manual_rate_keys.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/settings_store.h"

namespace pv {
namespace {

// The stored list, or none when it is absent, empty, not JSON or not a list.
std::optional<nlohmann::ordered_json> storedList(const AppDatabase& database, Connection& connection) {
  const std::optional<QString> stored = readSetting(connection, database.settings(), manualRateKeysSettingKey());
  if (!stored.has_value() || stored->isEmpty()) return std::nullopt;
  nlohmann::ordered_json list = nlohmann::ordered_json::parse(stored->toStdString(), nullptr, false);
  if (list.is_discarded() || !list.is_array()) return std::nullopt;
  return list;
}

QString rateKey(qint64 from, qint64 to, QDate day) {
  return QStringLiteral("%1:%2:%3").arg(from).arg(to).arg(day.toString(Qt::ISODate));
}

}  // namespace

QString manualRateKeysSettingKey() { return QStringLiteral("fx.manualRateKeys"); }

std::set<qint64> manualRateRowIds(const AppDatabase& database, Connection& connection) {
  const std::optional<nlohmann::ordered_json> list = storedList(database, connection);
  if (!list.has_value()) return {};
  std::set<QString> keys;
  for (const auto& entry : *list) {
    if (entry.is_string()) keys.insert(QString::fromStdString(entry.get<std::string>()));
  }
  std::set<qint64> ids;
  if (keys.empty()) return ids;
  Statement select = connection.prepare(
      "SELECT id, from_currency_id, to_currency_id, date FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
  while (select.step()) {
    const ResultRow row = select.row();
    const QDate day = CalendarDayConverter::fromSql(row.integer(3), database.computerClock());
    if (keys.contains(rateKey(row.integer(1), row.integer(2), day))) ids.insert(row.integer(0));
  }
  return ids;
}

std::set<qint64> manualRateRowIds(AppDatabase& db, TransactionContext& tx) {
  return manualRateRowIds(db, tx.connection());
}

QFuture<std::set<qint64>> manualRateRowIds(AppDatabase& db) {
  return db.transaction<std::set<qint64>>([&db](TransactionContext& tx) { return manualRateRowIds(db, tx); });
}

void remapManualRateKeys(const AppDatabase& database, Connection& connection,
                         const std::map<qint64, qint64>& currencyMap, QStringList& notes) {
  const std::optional<QString> stored = readSetting(connection, database.settings(), manualRateKeysSettingKey());
  if (!stored.has_value() || stored->isEmpty()) return;
  const nlohmann::ordered_json list = nlohmann::ordered_json::parse(stored->toStdString(), nullptr, false);
  if (list.is_discarded() || !list.is_array()) {
    notes << QStringLiteral("fx.manualRateKeys is not a JSON list: left as it is");
    return;
  }
  const auto mapped = [&currencyMap](const QString& part, qint64 id) {
    const auto found = currencyMap.find(id);
    return found == currencyMap.end() ? part : QString::number(found->second);
  };
  nlohmann::ordered_json rewritten = nlohmann::ordered_json::array();
  std::set<QString> written;
  for (const auto& entry : list) {
    if (!entry.is_string()) {
      rewritten.push_back(entry);
      continue;
    }
    const QString text = QString::fromStdString(entry.get<std::string>());
    const QStringList parts = text.split(QLatin1Char(':'));
    bool fromOk = false;
    bool toOk = false;
    const qint64 from = parts.size() == 3 ? parts[0].toLongLong(&fromOk) : 0;
    const qint64 to = parts.size() == 3 ? parts[1].toLongLong(&toOk) : 0;
    if (!fromOk || !toOk) {
      rewritten.push_back(entry);
      written.insert(text);
      continue;
    }
    const QString newFrom = mapped(parts[0], from);
    const QString newTo = mapped(parts[1], to);
    if (newFrom.toLongLong() == newTo.toLongLong()) continue;
    const QString key = newFrom + QLatin1Char(':') + newTo + QLatin1Char(':') + parts[2];
    if (!written.insert(key).second) continue;
    rewritten.push_back(key.toStdString());
  }
  writeSetting(connection, database.settings(), manualRateKeysSettingKey(), QString::fromStdString(rewritten.dump()));
}

}  // namespace pv
