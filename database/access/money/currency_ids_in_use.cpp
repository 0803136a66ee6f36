#include "database/access/money/currency_ids_in_use.h"

#include <QStringList>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {

std::set<qint64> currencyIdsOfList(const std::optional<QString>& list) {
  std::set<qint64> ids;
  if (!list.has_value()) return ids;
  for (const QString& part : list->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 id = part.trimmed().toLongLong(&ok);
    if (ok) ids.insert(id);
  }
  return ids;
}

Watch<std::set<qint64>> watchCurrencyIdsInUse(AppDatabase& db) {
  return db.watches().watch<std::set<qint64>>(
      {QStringLiteral("accounts"), QStringLiteral("investments"), QStringLiteral("currencies")},
      [](Connection& connection) {
        Statement select = connection.prepare(
            "SELECT GROUP_CONCAT(DISTINCT id) AS ids FROM ("
            "SELECT currency_id AS id FROM accounts WHERE currency_id IS NOT NULL "
            "UNION SELECT currency_id AS id FROM investments WHERE currency_id IS NOT NULL "
            "UNION SELECT id FROM currencies)");
        if (!select.step() || select.row().isNull(0)) return std::set<qint64>{};
        return currencyIdsOfList(select.row().text(0));
      });
}

}  // namespace pv
