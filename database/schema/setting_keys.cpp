#include "database/schema/setting_keys.h"

namespace pv::settingKeys {

QString lastSyncedAt(const QString& documentUid) { return QStringLiteral("sync.lastSyncedAt.") + documentUid; }

QString lastSyncedAtRecordUid(const QString& documentUid) {
  return QStringLiteral("sync.lastSyncedAtRecordUid.") + documentUid;
}

QString lastSyncedAtFloor(const QString& documentUid) {
  return QStringLiteral("sync.lastSyncedAtFloor.") + documentUid;
}

QString keyHoldSince(const QString& documentUid) { return QStringLiteral("sync.keyHoldSince.") + documentUid; }

QString keySkippedFloor(const QString& documentUid) { return QStringLiteral("sync.keySkippedFloor.") + documentUid; }

QString referenceOnlyLastSyncedAt(const QString& documentUid) {
  return QStringLiteral("sync.referenceOnlyLastSyncedAt.") + documentUid;
}

QString naturalKeyTableMarker(const QString& table) { return QString(kNaturalKeyRunMarker) + u'.' + table; }

}  // namespace pv::settingKeys

namespace pv {

QString syncCursorSettingKey(const QString& table) { return QStringLiteral("sync.cursor.") + table; }

QString skippedRecordStampKey(const QString& recordUid) { return QString(settingKeys::kSkippedStampFirst) + recordUid; }

}  // namespace pv
