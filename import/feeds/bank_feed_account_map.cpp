#include "import/feeds/bank_feed_account_map.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "database/database.h"
#include "database/schema/setting_keys.h"
#include "import/feeds/bank_feed_provider.h"

namespace pv {

BankFeedAccountMap parseBankFeedAccountMap(const std::optional<QString>& text) {
  if (!text.has_value()) return {};
  nlohmann::json json;
  try {
    const QByteArray utf8 = text->toUtf8();
    json = nlohmann::json::parse(utf8.begin(), utf8.end());
  } catch (const nlohmann::json::exception& error) {
    // A syntax error, or a number past what a double holds.
    throw BankFeedFormatError(QString::fromUtf8(error.what()));
  }
  if (!json.is_object()) throw Error("the bank feed account map is not a JSON object");
  BankFeedAccountMap map;
  for (const auto& [key, value] : json.items()) {
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() ||
                       value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()));
    if (!fits) throw Error("the bank feed account map holds a value that is not a whole number");
    map[QString::fromStdString(key)] = value.get<qint64>();
  }
  return map;
}

QString bankFeedAccountMapText(const BankFeedAccountMap& map) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  for (const auto& [feedId, accountId] : map) json[feedId.toStdString()] = accountId;
  return QString::fromStdString(json.dump());
}

QFuture<BankFeedAccountMap> loadBankFeedAccountMap(AppDatabase& db) {
  return db.transaction<BankFeedAccountMap>([&db](TransactionContext& tx) {
    return parseBankFeedAccountMap(db.getSetting(tx, settingKeys::kBankFeedAccountMap));
  });
}

QFuture<void> saveBankFeedAccountMap(AppDatabase& db, const BankFeedAccountMap& map) {
  return db.setSetting(settingKeys::kBankFeedAccountMap, bankFeedAccountMapText(map));
}

}  // namespace pv
