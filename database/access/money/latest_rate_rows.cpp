#include "database/access/money/latest_rate_rows.h"

#include <QDate>
#include <QStringList>

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/tables/exchange_rates_table.h"

namespace pv {
namespace {

using TypedRate = std::tuple<qint64, qint64, qint64>;  // from id, to id, Julian day

// The keys as (from, to, day); a key that no row's key can equal is left
// out, so a row is typed exactly when its key is in the set.
std::set<TypedRate> typedRatesOf(const ManualRateKeys& keys) {
  std::set<TypedRate> typed;
  for (const QString& key : keys) {
    const QStringList parts = key.split(QLatin1Char(':'));
    if (parts.size() != 3) continue;
    const QStringList day = parts[2].split(QLatin1Char('-'));
    if (day.size() != 3) continue;
    const QDate date(day[0].toInt(), day[1].toInt(), day[2].toInt());
    const qint64 from = parts[0].toLongLong();
    const qint64 to = parts[1].toLongLong();
    if (!date.isValid() || manualRateKey(from, to, date) != key) continue;
    typed.emplace(from, to, date.toJulianDay());
  }
  return typed;
}

struct PairRows {
  qint64 firstId = 0;
  qint64 newestId = 0;
  QDate newestDay;
};

}  // namespace

LatestRateRows::LatestRateRows() : rows(std::make_shared<const std::vector<ExchangeRate>>()) {}

bool operator==(const LatestRateRows& a, const LatestRateRows& b) {
  return *a.rows == *b.rows && a.manualKeys == b.manualKeys;
}

LatestRateRows latestRateRows(AppDatabase& db, Connection& connection) {
  LatestRateRows latest;
  latest.manualKeys = readManualRateKeys(db, connection).value_or(ManualRateKeys{});
  const std::set<TypedRate> typed = typedRatesOf(latest.manualKeys);

  // One pass over the ids, pairs and days only: mapping every row to its
  // record is what costs.
  std::map<std::pair<qint64, qint64>, PairRows> pairs;
  std::set<qint64> kept;
  {
    Statement select = connection.prepare(
        R"(SELECT "id", "from_currency_id", "to_currency_id", "date" FROM "exchange_rates" )"
        R"(WHERE "deleted_at" IS NULL ORDER BY "id")");
    while (select.step()) {
      const ResultRow row = select.row();
      const qint64 id = row.integer(0);
      const qint64 from = row.integer(1);
      const qint64 to = row.integer(2);
      const QDate day = CalendarDayConverter::fromSql(row.integer(3), db.computerClock());
      const auto [entry, fresh] = pairs.try_emplace({from, to}, PairRows{id, id, day});
      if (!fresh && day > entry->second.newestDay) {
        entry->second.newestId = id;
        entry->second.newestDay = day;
      }
      if (!typed.empty() && typed.contains(TypedRate{from, to, day.toJulianDay()})) kept.insert(id);
    }
  }
  for (const auto& entry : pairs) {
    kept.insert(entry.second.firstId);
    kept.insert(entry.second.newestId);
  }

  auto rows = std::make_shared<std::vector<ExchangeRate>>();
  rows->reserve(kept.size());
  const std::vector<qint64> ids(kept.begin(), kept.end());
  for (const std::span<const qint64> chunk : internal::inListChunks(std::span<const qint64>(ids))) {
    Statement select = connection.prepare(QStringLiteral(R"(SELECT * FROM "exchange_rates" WHERE "id" IN ()") +
                                          internal::placeholders(chunk.size()) + QStringLiteral(R"() ORDER BY "id")"));
    int index = 0;
    for (const qint64 id : chunk) select.bind(++index, id);
    while (select.step()) rows->push_back(db.exchangeRates().map(select.row()));
  }
  latest.rows = std::move(rows);
  return latest;
}

Watch<LatestRateRows> watchLatestRateRows(AppDatabase& db) {
  return db.watches().watch<LatestRateRows>({QStringLiteral("exchange_rates"), QStringLiteral("settings")},
                                            [&db](Connection& connection) { return latestRateRows(db, connection); });
}

}  // namespace pv
