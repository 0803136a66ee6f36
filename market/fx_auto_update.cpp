#include "market/fx_auto_update.h"

#include <map>
#include <utility>
#include <vector>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/tables/exchange_rates_table.h"
#include "market/fx_update.h"

namespace pv {

QFuture<bool> fxUpdateDue(AppDatabase& db, const FxUpdatePlan& plan, const QDateTime& now,
                          std::function<bool(const QString& code)> isBackingOff) {
  const QDate today = now.toLocalTime().date();
  const qint64 base = plan.base.id;
  std::vector<std::pair<QString, qint64>> asked;
  for (const Currency& row : plan.currencies) asked.emplace_back(row.code.trimmed().toUpper(), row.id);
  return db.run<bool>([&db, today, base, asked = std::move(asked),
                       isBackingOff = std::move(isBackingOff)](Connection& connection) {
    // The newest day of each currency's rates with the base, either way.
    std::map<qint64, QDate> newest;
    Statement select = connection.prepare(
        QStringLiteral(R"(SELECT * FROM "exchange_rates" WHERE "deleted_at" IS NULL)"));
    while (select.step()) {
      const ExchangeRate rate = db.exchangeRates().map(select.row());
      qint64 other = 0;
      if (rate.fromCurrencyId == base) {
        other = rate.toCurrencyId;
      } else if (rate.toCurrencyId == base) {
        other = rate.fromCurrencyId;
      } else {
        continue;
      }
      QDate& day = newest[other];
      if (!day.isValid() || rate.date > day) day = rate.date;
    }
    for (const auto& [code, id] : asked) {
      if (isBackingOff && isBackingOff(code)) continue;
      const auto found = newest.find(id);
      if (found == newest.end() || found->second < today) return true;
    }
    return false;
  });
}

QFuture<bool> fxAutoUpdateEnabled(AppDatabase& db) {
  return db.transaction<bool>([&db](TransactionContext& tx) {
    const std::optional<QString> stored = db.getSetting(tx, QString(settingKeys::kFxAutoUpdate));
    return stored != QStringLiteral("false");
  });
}

QFuture<void> setFxAutoUpdateEnabled(AppDatabase& db, bool enabled) {
  return db.setSetting(QString(settingKeys::kFxAutoUpdate), enabled ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace pv
