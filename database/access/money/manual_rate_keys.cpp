#include "database/access/money/manual_rate_keys.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "core/json_text.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/converters.h"
#include "database/schema/settings_store.h"

namespace pv {
namespace {

ManualRateKeys loadedOrThrow(std::optional<ManualRateKeys> keys) {
  if (!keys.has_value()) throw MalformedManualRateKeys("fx.manualRateKeys: must be a JSON array of texts");
  return std::move(*keys);
}

}  // namespace

QString manualRateKeysSettingKey() { return QStringLiteral("fx.manualRateKeys"); }

QString manualRateKey(qint64 fromCurrencyId, qint64 toCurrencyId, QDate day) {
  return QStringLiteral("%1:%2:%3-%4-%5")
      .arg(fromCurrencyId)
      .arg(toCurrencyId)
      .arg(day.year())
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

bool isManualRate(const ManualRateKeys& keys, qint64 fromCurrencyId, qint64 toCurrencyId, QDate day) {
  return !keys.empty() && keys.contains(manualRateKey(fromCurrencyId, toCurrencyId, day));
}

std::optional<ManualRateKeys> parseManualRateKeys(const std::optional<QString>& stored) {
  if (!stored.has_value() || stored->isEmpty()) return ManualRateKeys{};
  const nlohmann::ordered_json list = parseOrderedJson(stored->toStdString());
  if (list.is_discarded() || !list.is_array()) return std::nullopt;
  ManualRateKeys keys;
  for (const auto& entry : list) {
    if (!entry.is_string()) return std::nullopt;
    keys.insert(QString::fromStdString(entry.get<std::string>()));
  }
  return keys;
}

std::optional<ManualRateKeys> readManualRateKeys(const AppDatabase& database, Connection& connection) {
  return parseManualRateKeys(readSetting(connection, database.settings(), manualRateKeysSettingKey()));
}

ManualRateKeys loadManualRateKeys(AppDatabase& db, TransactionContext& tx) {
  return loadedOrThrow(readManualRateKeys(db, tx.connection()));
}

QFuture<ManualRateKeys> loadManualRateKeys(AppDatabase& db) {
  return db.transaction<ManualRateKeys>([&db](TransactionContext& tx) { return loadManualRateKeys(db, tx); });
}

ManualRateKeys loadManualRateKeysOrNone(AppDatabase& db, TransactionContext& tx) {
  return readManualRateKeys(db, tx.connection()).value_or(ManualRateKeys{});
}

QFuture<ManualRateKeys> loadManualRateKeysOrNone(AppDatabase& db) {
  return db.transaction<ManualRateKeys>([&db](TransactionContext& tx) { return loadManualRateKeysOrNone(db, tx); });
}

void saveManualRateKeys(AppDatabase& db, TransactionContext& tx, const ManualRateKeys& keys) {
  if (keys.empty()) {
    db.clearSetting(tx, manualRateKeysSettingKey());
    return;
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const QString& key : keys) list.push_back(key.toStdString());  // the set's order is the text order
  db.setSetting(tx, manualRateKeysSettingKey(), QString::fromStdString(dumpJson(list)));
}

std::optional<bool> isRateTyped(AppDatabase& db, TransactionContext& tx, qint64 fromCurrencyId,
                                qint64 toCurrencyId, QDate day) {
  const std::optional<ManualRateKeys> keys = readManualRateKeys(db, tx.connection());
  if (!keys.has_value()) return std::nullopt;
  return isManualRate(*keys, fromCurrencyId, toCurrencyId, day);
}

QFuture<std::optional<bool>> isRateTyped(AppDatabase& db, qint64 fromCurrencyId, qint64 toCurrencyId, QDate day) {
  return db.transaction<std::optional<bool>>([&db, fromCurrencyId, toCurrencyId, day](TransactionContext& tx) {
    return isRateTyped(db, tx, fromCurrencyId, toCurrencyId, day);
  });
}

void setRateTyped(AppDatabase& db, TransactionContext& tx, qint64 fromCurrencyId, qint64 toCurrencyId, QDate day,
                  bool typed) {
  std::optional<ManualRateKeys> keys = readManualRateKeys(db, tx.connection());
  if (!keys.has_value()) return;
  const QString key = manualRateKey(fromCurrencyId, toCurrencyId, day);
  const bool changed = typed ? keys->insert(key).second : keys->erase(key) > 0;
  if (changed) saveManualRateKeys(db, tx, *keys);
}

std::set<qint64> manualRateRowIds(const AppDatabase& database, Connection& connection) {
  const ManualRateKeys keys = readManualRateKeys(database, connection).value_or(ManualRateKeys{});
  std::set<qint64> ids;
  if (keys.empty()) return ids;
  Statement select = connection.prepare(
      "SELECT id, from_currency_id, to_currency_id, date FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
  while (select.step()) {
    const ResultRow row = select.row();
    const QDate day = CalendarDayConverter::fromSql(row.integer(3), database.computerClock());
    if (isManualRate(keys, row.integer(1), row.integer(2), day)) ids.insert(row.integer(0));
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
  const nlohmann::ordered_json list = parseOrderedJson(stored->toStdString());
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
  writeSetting(connection, database.settings(), manualRateKeysSettingKey(),
               QString::fromStdString(dumpJson(rewritten)));
}

}  // namespace pv
