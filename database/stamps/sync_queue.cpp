#include "database/stamps/sync_queue.h"

#include <algorithm>
#include <array>

#include "core/error.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/converters.h"

namespace pv {
namespace {

constexpr std::array<std::pair<ParkReason, const char16_t*>, 8> kReasons{{
    {ParkReason::missingParent, u"missingParent"},
    {ParkReason::missingRequiredRef, u"missingRequiredRef"},
    {ParkReason::parentGone, u"parentGone"},
    {ParkReason::malformed, u"malformed"},
    {ParkReason::unknownType, u"unknownType"},
    {ParkReason::constraint, u"constraint"},
    {ParkReason::olderFormat, u"olderFormat"},
    {ParkReason::tombstoneOfNothing, u"tombstoneOfNothing"},
}};

SqlValue optionalText(const std::optional<QString>& text) {
  return text ? SqlValue(*text) : SqlValue(SqlNull{});
}

// The first-parked stamp in whole seconds, truncated toward zero as C++
// division is.
qint64 parkedSeconds(qint64 stampMillis) { return stampMillis / 1000; }

qint64 singleInteger(Connection& connection, std::string_view sql) {
  Statement statement = connection.prepare(sql);
  statement.step();
  return statement.row().integer(0);
}

}  // namespace

void queueCapturedChange(Connection& connection, const QString& recordUid, const QString& recordType,
                         const std::optional<QDateTime>& updatedAt, const std::optional<QDateTime>& deletedAt) {
  if (!updatedAt && !deletedAt) throw ArgumentError("updatedAt", "or deletedAt must be given");
  qint64 stamp = updatedAt ? storedSecondsOfMoment(*updatedAt) : storedSecondsOfMoment(*deletedAt);
  if (deletedAt) stamp = std::max(stamp, storedSecondsOfMoment(*deletedAt));
  // Cached: a scan queues its rows one call each.
  CachedStatement statement = connection.prepareCached(std::string_view(
      "INSERT OR REPLACE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES (?, ?, ?, ?)"));
  statement->bindAll(std::array<SqlValue, 4>{recordUid, recordType, stamp, qint64{deletedAt ? 1 : 0}});
  statement->run();
}

void queuePurgedRows(Connection& connection, const QString& recordType, std::span<const QString> recordUids,
                     const QDateTime& now) {
  Statement statement = connection.prepare(
      "INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES (?, ?, ?, 1) "
      "ON CONFLICT (record_uid) DO UPDATE SET record_type = excluded.record_type, "
      "updated_at = excluded.updated_at, deleted_at = excluded.deleted_at");
  const qint64 stamp = storedSecondsOfMoment(now);
  for (const QString& uid : recordUids) {
    statement.reset();
    statement.bindAll(std::array<SqlValue, 3>{uid, recordType, stamp});
    statement.run();
  }
}

void requeueChange(Connection& connection, const QString& recordUid, const QString& recordType,
                   const QDateTime& stamp, bool deleted) {
  Statement statement = connection.prepare(
      "INSERT INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES (?, ?, ?, ?) "
      "ON CONFLICT (record_uid) DO UPDATE SET updated_at = max(updated_at, excluded.updated_at)");
  statement.bindAll(
      std::array<SqlValue, 4>{recordUid, recordType, storedSecondsOfMoment(stamp), qint64{deleted ? 1 : 0}});
  statement.run();
}

void queueRekey(Connection& connection, const QString& recordType, const std::optional<QString>& oldUid,
                const QString& newUid, const QDateTime& rowStamp, const QDateTime& now) {
  if (oldUid) {
    Statement old = connection.prepare(
        "INSERT OR REPLACE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
        "VALUES (?, ?, ?, 1)");
    old.bindAll(std::array<SqlValue, 3>{*oldUid, recordType, storedSecondsOfMoment(now)});
    old.run();
  }
  Statement fresh = connection.prepare(
      "INSERT OR IGNORE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) VALUES (?, ?, ?, 0)");
  fresh.bindAll(std::array<SqlValue, 3>{newUid, recordType, storedSecondsOfMoment(rowStamp)});
  fresh.run();
}

std::vector<PendingChange> readPendingChanges(Connection& connection, const PendingChangesTable& table) {
  Statement statement = connection.prepare("SELECT * FROM pending_changes ORDER BY updated_at, record_uid");
  std::vector<PendingChange> changes;
  while (statement.step()) changes.push_back(table.map(statement.row()));
  return changes;
}

void dropPendingChange(Connection& connection, const QString& recordUid) {
  Statement statement = connection.prepare("DELETE FROM pending_changes WHERE record_uid = ?");
  statement.bind(1, recordUid);
  statement.run();
}

qint64 queueTransactionsWithChildren(Connection& connection) {
  connection.execute(
      "INSERT OR IGNORE INTO pending_changes (record_uid, record_type, updated_at, deleted_at) "
      "SELECT t.uid, 'Transaction', t.updated_at, 0 FROM transactions t "
      "WHERE t.uid IS NOT NULL AND t.deleted_at IS NULL AND t.updated_at IS NOT NULL "
      "AND (EXISTS (SELECT 1 FROM transaction_splits s WHERE s.transaction_id = t.id) "
      "OR EXISTS (SELECT 1 FROM transaction_tags g WHERE g.transaction_id = t.id))");
  return connection.changes();
}

std::optional<qint64> newestPendingStamp(Connection& connection) {
  Statement statement = connection.prepare("SELECT MAX(updated_at) FROM pending_changes");
  if (!statement.step() || statement.row().isNull(0)) return std::nullopt;
  return statement.row().integer(0);
}

std::vector<PendingChange> readPendingChangesPage(Connection& connection, const PendingChangesTable& table,
                                                  const std::optional<PendingChangesCursor>& after,
                                                  qint64 newestStamp, std::span<const QString> skippedTypes,
                                                  int limit) {
  QString sql = QStringLiteral("SELECT * FROM pending_changes WHERE updated_at <= ?");
  std::vector<SqlValue> values{newestStamp};
  if (after) {
    sql += QStringLiteral(" AND (updated_at > ? OR (updated_at = ? AND record_uid > ?))");
    values.insert(values.end(), {after->updatedAt, after->updatedAt, after->recordUid});
  }
  if (!skippedTypes.empty()) {
    sql += QStringLiteral(" AND record_type NOT IN (") + internal::placeholders(skippedTypes.size()) +
           QLatin1Char(')');
    values.insert(values.end(), skippedTypes.begin(), skippedTypes.end());
  }
  sql += QStringLiteral(" ORDER BY updated_at, record_uid LIMIT ?");
  values.emplace_back(qint64{limit});
  Statement statement = connection.prepare(sql);
  statement.bindAll(values);
  std::vector<PendingChange> changes;
  while (statement.step()) changes.push_back(table.map(statement.row()));
  return changes;
}

bool clearPushedChange(Connection& connection, const QString& recordUid, const QDateTime& pushedStamp) {
  Statement statement = connection.prepare("DELETE FROM pending_changes WHERE record_uid = ? AND updated_at <= ?");
  statement.bindAll(std::array<SqlValue, 2>{recordUid, storedSecondsOfMoment(pushedStamp)});
  statement.run();
  return connection.changes() > 0;
}

qint64 dropNonOpaquePendingChanges(Connection& connection, qint64 rowsGivenNewUids) {
  if (rowsGivenNewUids <= 0) return 0;
  // GLOB is case-sensitive, so an upper-case hex digit counts as foreign.
  connection.execute(
      "DELETE FROM pending_changes WHERE length(record_uid) <> 32 OR record_uid GLOB '*[^0-9a-f]*'");
  return connection.changes();
}

bool neverConnectedToSync(Connection& connection) {
  return singleInteger(connection,
                       "SELECT NOT EXISTS (SELECT 1 FROM pending_changes) "
                       "AND NOT EXISTS (SELECT 1 FROM sync_pending_apply)") != 0;
}

QString parkReasonText(ParkReason reason) {
  for (const auto& [value, text] : kReasons) {
    if (value == reason) return QString::fromUtf16(text);
  }
  throw ArgumentError("reason", "is not a park reason");
}

std::optional<ParkReason> parkReasonFromText(const QString& text) {
  for (const auto& [value, name] : kReasons) {
    if (text == QStringView(name)) return value;
  }
  return std::nullopt;
}

void parkRecord(Connection& connection, const ParkedRecord& record) {
  if (record.reason == ParkReason::tombstoneOfNothing) {
    throw ArgumentError("reason", "a deletion marker is not a parked record");
  }
  Statement statement = connection.prepare(
      "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, detail, attempts, "
      "parked_at_secs) VALUES (?, ?, ?, ?, ?, ?, 0, ?) "
      "ON CONFLICT (record_uid) DO UPDATE SET record_type = excluded.record_type, "
      "stamp_millis = excluded.stamp_millis, row_json = excluded.row_json, reason = excluded.reason, "
      "detail = excluded.detail WHERE excluded.stamp_millis >= sync_pending_apply.stamp_millis");
  statement.bindAll(std::array<SqlValue, 7>{record.recordUid, record.recordType, record.stampMillis, record.rowJson,
                                            parkReasonText(record.reason), optionalText(record.detail),
                                            parkedSeconds(record.stampMillis)});
  statement.run();
}

bool markDeletionOfUnknownRecord(Connection& connection, const QString& recordUid, const QString& recordType,
                                 qint64 stampMillis) {
  Statement statement = connection.prepare(
      "INSERT INTO sync_pending_apply (record_uid, record_type, stamp_millis, row_json, reason, detail, "
      "attempts, parked_at_secs) VALUES (?, ?, ?, '{}', 'tombstoneOfNothing', NULL, 0, ?) "
      "ON CONFLICT (record_uid) DO UPDATE SET record_type = excluded.record_type, "
      "stamp_millis = excluded.stamp_millis, row_json = excluded.row_json, reason = excluded.reason, "
      "detail = NULL, attempts = 0, parked_at_secs = excluded.parked_at_secs "
      "WHERE excluded.stamp_millis >= sync_pending_apply.stamp_millis");
  statement.bindAll(std::array<SqlValue, 4>{recordUid, recordType, stampMillis, parkedSeconds(stampMillis)});
  statement.run();
  return connection.changes() > 0;
}

bool isGone(Connection& connection, const QString& recordUid) {
  CachedStatement statement = connection.prepareCached(std::string_view(
      "SELECT 1 FROM sync_pending_apply WHERE record_uid = ? AND reason = 'tombstoneOfNothing'"));
  statement->bind(1, recordUid);
  return statement->step();
}

bool clearSettledRecord(Connection& connection, const QString& recordUid, qint64 incomingStampMillis) {
  // Once per incoming record: the statement is kept.
  CachedStatement statement = connection.prepareCached(
      std::string_view("DELETE FROM sync_pending_apply WHERE record_uid = ? AND stamp_millis <= ?"));
  statement->bindAll(std::array<SqlValue, 2>{recordUid, incomingStampMillis});
  statement->run();
  return connection.changes() > 0;
}

void countRetryAttempt(Connection& connection) {
  connection.execute("UPDATE sync_pending_apply SET attempts = attempts + 1 WHERE reason <> 'tombstoneOfNothing'");
}

std::vector<SyncPendingApplyData> parkedForRetry(Connection& connection, const SyncPendingApplyTable& table) {
  Statement statement = connection.prepare(
      "SELECT * FROM sync_pending_apply WHERE reason <> 'tombstoneOfNothing' ORDER BY stamp_millis, record_uid");
  std::vector<SyncPendingApplyData> parked;
  while (statement.step()) parked.push_back(table.map(statement.row()));
  return parked;
}

ParkedSummary summarizeParked(Connection& connection) {
  Statement statement = connection.prepare(
      "SELECT coalesce(sum(reason = 'missingParent'), 0), "
      "coalesce(sum(reason = 'missingParent' AND attempts >= 3), 0), "
      "coalesce(sum(reason = 'parentGone'), 0), "
      "coalesce(sum(reason NOT IN ('missingParent', 'parentGone', 'tombstoneOfNothing')), 0) "
      "FROM sync_pending_apply");
  statement.step();
  const ResultRow row = statement.row();
  return {.missingParent = row.integer(0),
          .missingParentRetried = row.integer(1),
          .parentGone = row.integer(2),
          .other = row.integer(3)};
}

qint64 parkedPostingRecordCount(Connection& connection) {
  return singleInteger(connection,
                       "SELECT count(*) FROM sync_pending_apply "
                       "WHERE record_type IN ('Transaction', 'ScheduledTransaction') "
                       "AND reason NOT IN ('parentGone', 'tombstoneOfNothing')");
}

}  // namespace pv
