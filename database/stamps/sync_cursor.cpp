#include "database/stamps/sync_cursor.h"

#include "database/database.h"
#include "database/engine/internal/sql_text.h"
#include "database/schema/setting_keys.h"
#include "database/stamps/skipped_record_stamps.h"

namespace pv {

qint64 readSyncCursor(AppDatabase& db, TransactionContext& tx, const QString& table) {
  return internal::storedInteger(db.getSetting(tx, syncCursorSettingKey(table))).value_or(0);
}

void writeSyncCursor(AppDatabase& db, TransactionContext& tx, const QString& table, qint64 cursorSecs) {
  db.setSetting(tx, syncCursorSettingKey(table), QString::number(cursorSecs));
}

void resetSyncCursor(AppDatabase& db, TransactionContext& tx, const QString& documentUid) {
  db.setSetting(tx, settingKeys::lastSyncedAt(documentUid), QStringLiteral("0"));
  db.setSetting(tx, settingKeys::lastSyncedAtRecordUid(documentUid), QString());
  db.setSetting(tx, settingKeys::lastSyncedAtFloor(documentUid), QStringLiteral("0"));
  db.clearSetting(tx, settingKeys::keyHoldSince(documentUid));
  db.clearSetting(tx, settingKeys::keySkippedFloor(documentUid));
  clearSkippedRecordStamps(tx);
}

QFuture<void> resetSyncCursor(AppDatabase& db, QString documentUid) {
  return db.transaction<void>(
      [&db, documentUid = std::move(documentUid)](TransactionContext& tx) { resetSyncCursor(db, tx, documentUid); });
}

}  // namespace pv
