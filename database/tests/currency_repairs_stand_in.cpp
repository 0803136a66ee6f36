// Stands in for the currency repairs' rate functions until they are built:
// manual rates none, and one live rate per pair and day, the highest id
// kept, the others soft-deleted. Remove this file when currency_repairs.cpp
// defines them (weak, so that the real ones win when both are linked).
#include <QStringList>

#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "database/client_defaults.h"
#include "database/connection.h"
#include "database/database.h"
#include "database/result_row.h"
#include "database/statement.h"

namespace pv {

[[gnu::weak]] std::set<qint64> manualRateRowIds(const AppDatabase&, Connection&) { return {}; }

[[gnu::weak]] void dedupeSameDateRates(AppDatabase& database, TransactionContext& tx, const std::set<qint64>&, QStringList&) {
  Connection& connection = tx.connection();
  std::map<std::tuple<qint64, qint64, qint64>, std::vector<qint64>> groups;
  Statement select = connection.prepare(
      "SELECT id, from_currency_id, to_currency_id, date FROM exchange_rates WHERE deleted_at IS NULL ORDER BY id");
  while (select.step()) {
    const ResultRow row = select.row();
    groups[{row.integer(1), row.integer(2), row.integer(3)}].push_back(row.integer(0));
  }
  Statement drop = connection.prepare("UPDATE exchange_rates SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2");
  const qint64 stamp = database.clientDefaults().now().toSecsSinceEpoch();
  for (const auto& [key, ids] : groups) {
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
      drop.bind(1, SqlValue(stamp)).bind(2, SqlValue(ids[i]));
      drop.run();
      drop.reset();
    }
  }
}

}  // namespace pv
