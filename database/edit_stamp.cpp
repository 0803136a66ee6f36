#include "database/edit_stamp.h"

#include <algorithm>
#include <set>

#include "core/clock.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"

namespace pv {
namespace {

struct StampRow {
  std::optional<QString> uid;
  qint64 newestSecs = 0;  // the later of updated_at and deleted_at, NULL as 0
};

std::optional<qint64> nullableInteger(const ResultRow& row, int index) {
  return row.isNull(index) ? std::nullopt : std::optional<qint64>(row.integer(index));
}

// The rows of `table` whose `column` is among `values`, read in IN lists of
// at most 500 values and appended in chunk order.
void readRowsToStamp(Connection& connection, const QString& table, const QString& column,
                     std::span<const SqlValue> values, std::vector<StampRow>& rows) {
  const QString head = QStringLiteral("SELECT uid, updated_at, deleted_at FROM ") + internal::quotedIdentifier(table) +
                       QStringLiteral(" WHERE ") + column + QStringLiteral(" IN (");
  for (const std::span<const SqlValue> chunk : internal::inListChunks(values)) {
    CachedStatement select = connection.prepareCached(head + internal::placeholders(chunk.size()) + QLatin1Char(')'));
    select->bindAll(chunk);
    while (select->step()) {
      const ResultRow row = select->row();
      StampRow read;
      if (!row.isNull(0)) read.uid = row.text(0);
      read.newestSecs = std::max(nullableInteger(row, 1).value_or(0), nullableInteger(row, 2).value_or(0));
      rows.push_back(std::move(read));
    }
  }
}

qint64 newestStampOfEveryRow(Connection& connection, const QString& table) {
  CachedStatement select = connection.prepareCached(
      QStringLiteral("SELECT MAX(MAX(COALESCE(updated_at, 0), COALESCE(deleted_at, 0))) AS m FROM ") +
      internal::quotedIdentifier(table));
  if (!select->step() || select->row().isNull(0)) return 0;
  return select->row().integer(0);
}

std::optional<qint64> readStamp(Statement& select, const QString& recordUid) {
  select.reset();
  select.bind(1, skippedRecordStampKey(recordUid));
  if (!select.step()) return std::nullopt;
  return internal::storedInteger(select.row().text(0));
}

CachedStatement prepareRead(Connection& connection) {
  return connection.prepareCached(R"(SELECT "value" FROM settings WHERE "key" = ?)");
}

void raise(std::optional<qint64>& bound, qint64 candidate) {
  if (!bound || candidate > *bound) bound = candidate;
}

}  // namespace

namespace {

qint64 editStampSeconds(const QDateTime& now, std::optional<qint64> currentSecs, std::optional<qint64> cursorSecs,
                        std::optional<qint64> serverNewestMillis) {
  // Division truncates toward zero: milliseconds with the remainder dropped.
  qint64 secs = now.toMSecsSinceEpoch() / 1000;
  if (currentSecs) secs = std::max(secs, *currentSecs + 1);
  if (cursorSecs) secs = std::max(secs, *cursorSecs + 1);
  if (serverNewestMillis) secs = std::max(secs, *serverNewestMillis / 1000 + 1);
  return secs;
}

}  // namespace

QDateTime editStampFor(const QDateTime& now, std::optional<qint64> currentSecs, std::optional<qint64> cursorSecs,
                       std::optional<qint64> serverNewestMillis) {
  return momentOfStoredSeconds(editStampSeconds(now, currentSecs, cursorSecs, serverNewestMillis));
}

std::vector<std::vector<qint64>> chunksOf(std::span<const qint64> ids) {
  std::vector<std::vector<qint64>> chunks;
  for (const std::span<const qint64> chunk : internal::inListChunks(ids)) chunks.emplace_back(chunk.begin(), chunk.end());
  return chunks;
}

std::optional<qint64> skippedRecordStampMillis(TransactionContext& tx, const QString& recordUid) {
  CachedStatement select = prepareRead(tx.connection());
  return readStamp(*select, recordUid);
}

std::optional<qint64> largestSkippedRecordStampMillis(TransactionContext& tx, std::span<const QString> recordUids) {
  if (recordUids.empty()) return std::nullopt;
  CachedStatement select = prepareRead(tx.connection());
  std::set<QString> seen;
  std::optional<qint64> largest;
  for (const QString& uid : recordUids) {
    if (!seen.insert(uid).second) continue;
    const std::optional<qint64> stamp = readStamp(*select, uid);
    if (stamp && (!largest || *stamp > *largest)) largest = stamp;
  }
  return largest;
}

std::optional<qint64> newestSkippedRecordStampMillis(TransactionContext& tx) {
  Statement select = tx.connection().prepare(
      R"(SELECT MAX(CAST("value" AS INTEGER)) AS m FROM settings WHERE "key" >= ?1 AND "key" < ?2)");
  select.bind(1, QString(settingKeys::kSkippedStampFirst)).bind(2, QString(settingKeys::kSkippedStampEnd));
  if (!select.step() || select.row().isNull(0)) return std::nullopt;
  return select.row().integer(0);
}

QDateTime AppDatabase::editStampFor(TransactionContext& tx, const QString& table, const StampedRows& rows) {
  EditStampScope& scope = tx.stampScope();
  // The table's stamp so far in this transaction, if it has one.
  const auto handedOut = scope.stampByTable.find(table);
  const bool hasTableStamp = handedOut != scope.stampByTable.end();
  const qint64 tableStamp = hasTableStamp ? handedOut->second : 0;
  const bool everyRowBefore = scope.everyRowTables.contains(table);

  // A write that names no rows keeps the table's stamp of this transaction,
  // reading nothing.
  if (hasTableStamp && rows.ids.empty() && rows.uids.isEmpty() && (!rows.everyRow || everyRowBefore)) {
    return momentOfStoredSeconds(tableStamp, computerClock());
  }

  Connection& connection = tx.connection();
  const std::optional<qint64> cursor = internal::storedInteger(getSetting(tx, syncCursorSettingKey(table)));

  std::vector<StampRow> named;
  readRowsToStamp(connection, table, QStringLiteral("id"), internal::idValues(rows.ids), named);
  const std::vector<SqlValue> uidValues(rows.uids.cbegin(), rows.uids.cend());
  readRowsToStamp(connection, table, QStringLiteral("uid"), uidValues, named);

  const auto stampedBefore = scope.stampedUids.find(table);
  const std::set<QString>* stampedUids =
      stampedBefore == scope.stampedUids.end() ? nullptr : &stampedBefore->second;
  std::optional<qint64> current;
  QStringList collected;
  for (const StampRow& row : named) {
    qint64 newest = row.newestSecs;
    // A row this transaction stamped already holds the table's stamp; it
    // must not push the stamp past it.
    const bool stampedHere = everyRowBefore || (row.uid && stampedUids && stampedUids->contains(*row.uid));
    if (hasTableStamp && newest == tableStamp && stampedHere) --newest;
    raise(current, newest);
    if (row.uid) collected.push_back(*row.uid);
  }
  if (rows.everyRow) {
    qint64 newest = newestStampOfEveryRow(connection, table);
    if (hasTableStamp && newest == tableStamp && everyRowBefore) --newest;
    raise(current, newest);
  }

  std::optional<qint64> skipped;
  if (rows.everyRow) {
    skipped = newestSkippedRecordStampMillis(tx);
  } else {
    QStringList uids = collected;
    uids.append(rows.uids);
    skipped = largestSkippedRecordStampMillis(tx, std::span<const QString>(uids.constData(),
                                                                          static_cast<std::size_t>(uids.size())));
  }

  // On the computer clock's wall clock: a local moment, without asking the C
  // library for the zone on every write.
  qint64 stampSecs = editStampSeconds(services_.clock.now(), current, cursor, skipped);
  if (hasTableStamp && stampSecs < tableStamp) stampSecs = tableStamp;  // never earlier than the table's stamp so far
  const QDateTime stamp = momentOfStoredSeconds(stampSecs, computerClock());

  scope.stampByTable[table] = stampSecs;
  std::set<QString>& remembered = scope.stampedUids[table];
  remembered.insert(collected.cbegin(), collected.cend());
  remembered.insert(rows.uids.cbegin(), rows.uids.cend());
  if (rows.everyRow) scope.everyRowTables.insert(table);
  return stamp;
}

QDateTime AppDatabase::editStamp(TransactionContext& tx, const TableBase& table, const StampedRows& rows) {
  return editStampFor(tx, table.sqlName(), rows);
}

}  // namespace pv
