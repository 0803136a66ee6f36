#include "database/stamps/skipped_record_stamps.h"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "database/database.h"
#include "database/edit_stamp.h"
#include "database/engine/connection.h"
#include "database/engine/internal/sql_text.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/engine/transaction_context.h"
#include "database/schema/setting_keys.h"

namespace pv {
namespace {

const QString kFirstKey = settingKeys::kSkippedStampFirst;
const QString kEndKey = settingKeys::kSkippedStampEnd;

// Two bound values per row: 200 rows keep a statement at 400 parameters.
constexpr std::size_t kRowsPerInsert = 200;

}  // namespace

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
  for (const std::span<const QString> chunk : internal::inListChunks(recordUids)) {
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
