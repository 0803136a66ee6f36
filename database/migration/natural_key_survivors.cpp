#include "database/migration/natural_key_survivors.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "core/decimal.h"
#include "database/database.h"
#include "database/dates_correction_result.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"
#include "database/schema/natural_key_tables.h"

namespace pv {
namespace {

struct SurvivorTable : NaturalKeyTable {
  // Groups that may hold two live rows of one key. It only saves work: a
  // stored day that is not canonical can share a group with another date,
  // and the grouping by calendar day below decides.
  const char* candidates;
  // Every live row: id, the parent ids, the day column, the edit time, and
  // for reconciliations the ending balance.
  const char* rows;
};

constexpr SurvivorTable kSurvivorTables[] = {
    {kNaturalKeyTables[0],
     "SELECT 1 FROM investment_prices WHERE deleted_at IS NULL GROUP BY investment_id, date / 86400 "
     "HAVING COUNT(*) > 1 LIMIT 1",
     "SELECT id, investment_id, 0, date, updated_at FROM investment_prices WHERE deleted_at IS NULL ORDER BY id"},
    {kNaturalKeyTables[1],
     "SELECT 1 FROM budget_limit_history WHERE deleted_at IS NULL GROUP BY category_id, "
     "strftime('%Y-%m', month, 'unixepoch') HAVING COUNT(*) > 1 LIMIT 1",
     "SELECT id, category_id, 0, month, updated_at FROM budget_limit_history WHERE deleted_at IS NULL ORDER BY id"},
    {kNaturalKeyTables[2],
     "SELECT 1 FROM exchange_rates WHERE deleted_at IS NULL GROUP BY from_currency_id, to_currency_id, date / 86400 "
     "HAVING COUNT(*) > 1 LIMIT 1",
     "SELECT id, from_currency_id, to_currency_id, date, updated_at FROM exchange_rates WHERE deleted_at IS NULL "
     "ORDER BY id"},
    {kNaturalKeyTables[3],
     "SELECT 1 FROM reconciliations WHERE deleted_at IS NULL GROUP BY account_id, date / 86400 "
     "HAVING COUNT(*) > 1 LIMIT 1",
     "SELECT id, account_id, 0, date, updated_at, ending_balance FROM reconciliations WHERE deleted_at IS NULL "
     "ORDER BY id"},
};

// Parent ids, the calendar day (or year and month as one number) and the
// ending balance's plain text.
using NaturalKey = std::tuple<qint64, qint64, qint64, QString>;

struct Best {
  qint64 id;
  qint64 editTime;
};

// The ids of the live rows that lose to another live row of their key.
std::vector<qint64> losersOf(Connection& connection, const SurvivorTable& table, const ComputerClock& clock) {
  Statement rows = connection.prepare(table.rows);
  std::map<NaturalKey, Best> best;
  std::vector<qint64> losers;
  while (rows.step()) {
    const ResultRow row = rows.row();
    const Best candidate{row.integer(0), row.isNull(4) ? 0 : row.integer(4)};
    const QDate day = CalendarDayConverter::fromSql(row.integer(3), clock);
    const qint64 dayKey =
        table.kind == KeyKind::budget ? qint64{day.year()} * 12 + (day.month() - 1) : day.toJulianDay();
    // A balance that is not a decimal throws, and the step rolls back.
    QString balance = table.kind == KeyKind::reconciliation
                          ? DecimalConverter::toSql(DecimalConverter::fromSql(row.utf8(5)))
                          : QString();
    auto [entry, inserted] =
        best.try_emplace(NaturalKey{row.integer(1), row.integer(2), dayKey, std::move(balance)}, candidate);
    if (inserted) continue;
    Best& held = entry->second;
    const bool replaces =
        candidate.editTime > held.editTime || (candidate.editTime == held.editTime && candidate.id > held.id);
    if (replaces) {
      losers.push_back(held.id);
      held = candidate;
    } else {
      losers.push_back(candidate.id);
    }
  }
  std::sort(losers.begin(), losers.end());
  return losers;
}

void softDelete(Connection& connection, const char* table, const std::vector<qint64>& ids, const QDateTime& stamp) {
  const qint64 seconds = storedSecondsOfMoment(stamp);
  for (const std::vector<qint64>& chunk : chunksOf(ids)) {
    QString sql = QStringLiteral("UPDATE %1 SET deleted_at = ? WHERE id IN (").arg(QLatin1String(table));
    for (std::size_t i = 0; i < chunk.size(); ++i) sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    sql += u')';
    Statement update = connection.prepare(sql);
    update.bind(1, seconds);
    for (std::size_t i = 0; i < chunk.size(); ++i) update.bind(static_cast<int>(i) + 2, chunk[i]);
    update.run();
  }
  connection.noteWritten(QLatin1String(table));
}

}  // namespace

NaturalKeySurvivors keepOneSurvivorPerNaturalKeyOf(AppDatabase& database, TransactionContext& tx) {
  const std::optional<DatesCorrectionResult> dates = database.datesCorrection().lastResult();
  if (!dates.has_value() || !isCleanDatesCorrection(*dates)) return {};
  Connection& connection = tx.connection();
  for (const SurvivorTable& table : kSurvivorTables) {
    Statement candidates = connection.prepare(table.candidates);
    if (!candidates.step()) continue;
    const std::vector<qint64> losers = losersOf(connection, table, database.computerClock());
    if (losers.empty()) continue;
    StampedRows rows;
    rows.ids = losers;
    database.writeStamped(
        tx, database.tableNamed(table.name),
        [&](const QDateTime& stamp) { softDelete(connection, table.name, losers, stamp); }, rows);
  }
  return {};
}

QFuture<NaturalKeySurvivors> keepOneSurvivorPerNaturalKeyOf(AppDatabase& database) {
  return database.transaction<NaturalKeySurvivors>(
      [&database](TransactionContext& tx) { return keepOneSurvivorPerNaturalKeyOf(database, tx); });
}

}  // namespace pv
