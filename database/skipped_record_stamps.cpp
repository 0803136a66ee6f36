#include "database/skipped_record_stamps.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "database/connection.h"
#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/internal/stamp_sql.h"
#include "database/result_row.h"
#include "database/statement.h"
#include "database/transaction_context.h"

namespace pv {
namespace {

// Every key with the prefix lies in [first, end): "/" follows ".".
const QString kFirstKey = QStringLiteral("sync.skippedStamp.");
const QString kEndKey = QStringLiteral("sync.skippedStamp/");

// Two bound values per row: 200 rows keep a statement at 400 parameters.
constexpr std::size_t kRowsPerInsert = 200;

std::optional<qint64> readStamp(Statement& select, const QString& recordUid) {
  select.reset();
  select.bind(1, skippedRecordStampKey(recordUid));
  if (!select.step()) return std::nullopt;
  return internal::storedInteger(select.row().text(0));
}

CachedStatement prepareRead(Connection& connection) {
  return connection.prepareCached(R"(SELECT "value" FROM settings WHERE "key" = ?)");
}

}  // namespace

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
  CachedStatement select = tx.connection().prepareCached(
      R"(SELECT MAX(CAST("value" AS INTEGER)) AS m FROM settings WHERE "key" >= ?1 AND "key" < ?2)");
  select->bind(1, kFirstKey).bind(2, kEndKey);
  if (!select->step() || select->row().isNull(0)) return std::nullopt;
  return select->row().integer(0);
}

void rememberSkippedRecordStamps(TransactionContext& tx, const std::map<QString, qint64>& millisByRecordUid) {
  std::vector<SqlValue> values;
  const auto flush = [&] {
    if (values.empty()) return;
    const std::size_t rows = values.size() / 2;
    QString sql = QStringLiteral(R"(INSERT INTO settings ("key", "value") VALUES )");
    for (std::size_t i = 0; i < rows; ++i) sql += i == 0 ? QStringLiteral("(?, ?)") : QStringLiteral(", (?, ?)");
    // One conditional upsert: a remembered stamp only grows, with no read
    // that another writer could overtake.
    sql += QStringLiteral(
        R"( ON CONFLICT("key") DO UPDATE SET "value" = CASE WHEN CAST(excluded."value" AS INTEGER) > )"
        R"(CAST(settings."value" AS INTEGER) THEN excluded."value" ELSE settings."value" END)");
    Statement insert = tx.connection().prepare(sql);
    insert.bindAll(values);
    insert.run();
    values.clear();
  };
  for (const auto& [uid, millis] : millisByRecordUid) {
    values.emplace_back(skippedRecordStampKey(uid));
    values.emplace_back(QString::number(millis));
    if (values.size() == 2 * kRowsPerInsert) flush();
  }
  flush();
}

void forgetSkippedRecordStamps(TransactionContext& tx, std::span<const QString> recordUids) {
  for (std::size_t start = 0; start < recordUids.size(); start += internal::kInListLimit) {
    const std::span<const QString> chunk =
        recordUids.subspan(start, std::min(internal::kInListLimit, recordUids.size() - start));
    Statement remove = tx.connection().prepare(QStringLiteral(R"(DELETE FROM settings WHERE "key" IN ()") +
                                               internal::placeholders(chunk.size()) + QLatin1Char(')'));
    int index = 1;
    for (const QString& uid : chunk) remove.bind(index++, skippedRecordStampKey(uid));
    remove.run();
  }
}

void clearSkippedRecordStamps(TransactionContext& tx) {
  Statement remove = tx.connection().prepare(R"(DELETE FROM settings WHERE "key" >= ? AND "key" < ?)");
  remove.bind(1, kFirstKey).bind(2, kEndKey);
  remove.run();
}

QFuture<std::optional<qint64>> skippedRecordStampMillis(AppDatabase& db, const QString& recordUid) {
  return db.transaction<std::optional<qint64>>(
      [recordUid](TransactionContext& tx) { return skippedRecordStampMillis(tx, recordUid); });
}

QFuture<std::optional<qint64>> newestSkippedRecordStampMillis(AppDatabase& db) {
  return db.transaction<std::optional<qint64>>(
      [](TransactionContext& tx) { return newestSkippedRecordStampMillis(tx); });
}

QFuture<void> rememberSkippedRecordStamps(AppDatabase& db, std::map<QString, qint64> millisByRecordUid) {
  return db.transaction<void>([stamps = std::move(millisByRecordUid)](TransactionContext& tx) {
    rememberSkippedRecordStamps(tx, stamps);
  });
}

QFuture<void> forgetSkippedRecordStamps(AppDatabase& db, QStringList recordUids) {
  return db.transaction<void>([uids = std::move(recordUids)](TransactionContext& tx) {
    forgetSkippedRecordStamps(tx, std::span<const QString>(uids.constData(), static_cast<std::size_t>(uids.size())));
  });
}

QFuture<void> clearSkippedRecordStamps(AppDatabase& db) {
  return db.transaction<void>([](TransactionContext& tx) { clearSkippedRecordStamps(tx); });
}

}  // namespace pv
