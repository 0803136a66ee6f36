#include "database/edit_stamp.h"

#include <algorithm>
#include <iterator>

#include <QSet>
#include <QVarLengthArray>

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
// at most 500 values and appended in chunk order. The statement text is
// built on the stack: a kept statement is found without an allocation.
template <class Value>
void readRowsToStamp(Connection& connection, const QString& table, QLatin1StringView column,
                     std::span<const Value> values, std::vector<StampRow>& rows) {
  if (values.empty()) return;
  QVarLengthArray<char16_t, 256> sql;
  const auto append = [&sql](auto text) {
    for (const auto c : text) sql.push_back(static_cast<char16_t>(c));
  };
  append(QLatin1StringView("SELECT uid, updated_at, deleted_at FROM \""));
  for (const QChar c : table) {
    if (c == QLatin1Char('"')) sql.push_back(u'"');  // doubled inside the quotes
    sql.push_back(c.unicode());
  }
  append(QLatin1StringView("\" WHERE "));
  append(column);
  append(QLatin1StringView(" IN ("));
  const qsizetype head = sql.size();
  for (std::size_t start = 0; start < values.size(); start += internal::kInListLimit) {
    const std::size_t count = std::min(internal::kInListLimit, values.size() - start);
    sql.resize(head);
    for (std::size_t i = 0; i < count; ++i) append(QLatin1StringView(i == 0 ? "?" : ", ?"));
    sql.push_back(u')');
    CachedStatement select = connection.prepareCached(QStringView(sql.constData(), sql.size()));
    for (std::size_t i = 0; i < count; ++i) select->bind(static_cast<int>(i) + 1, SqlValue(values[start + i]));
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
  std::optional<qint64> largest;
  // Each uid read once; most writes name one or a few, looked for in place.
  QSet<QString> seen;
  const auto readBefore = [&](std::size_t index) {
    const auto first = recordUids.begin();
    const auto here = first + static_cast<std::ptrdiff_t>(index);
    if (recordUids.size() <= 8) return std::find(first, here, *here) != here;
    if (seen.contains(*here)) return true;
    seen.insert(*here);
    return false;
  };
  for (std::size_t i = 0; i < recordUids.size(); ++i) {
    if (readBefore(i)) continue;
    const QString& uid = recordUids[i];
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
  readRowsToStamp(connection, table, QLatin1StringView("id"), std::span<const qint64>(rows.ids), named);
  readRowsToStamp(connection, table, QLatin1StringView("uid"),
                  std::span<const QString>(rows.uids.constData(), static_cast<std::size_t>(rows.uids.size())), named);

  const auto stampedBefore = scope.stampedUids.find(table);
  const QSet<QString>* stampedUids =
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
  QSet<QString>& remembered = scope.stampedUids[table];
  for (const QString& uid : collected) remembered.insert(uid);
  for (const QString& uid : rows.uids) remembered.insert(uid);
  if (rows.everyRow) scope.everyRowTables.insert(table);
  return stamp;
}

QDateTime AppDatabase::editStamp(TransactionContext& tx, const TableBase& table, const StampedRows& rows) {
  return editStampFor(tx, table.sqlName(), rows);
}

}  // namespace pv
