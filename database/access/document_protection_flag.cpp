#include "database/access/document_protection_flag.h"

#include <array>
#include <optional>

#include "core/uid.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"

namespace pv {

QString documentProtectionUid(const QString& deviceId) {
  return derivedUid(QStringLiteral("docprotection"), {deviceId});
}

QFuture<bool> setDocumentProtected(AppDatabase& db, const QString& deviceId) {
  return db.transaction<bool>([&db, deviceId](TransactionContext& tx) {
    const DocumentProtectionsTable& table = db.documentProtections();
    const QString uid = documentProtectionUid(deviceId);
    Statement select = tx.connection().prepare("SELECT * FROM document_protections WHERE uid = ? LIMIT 1");
    select.bind(1, uid);
    std::optional<DocumentProtection> existing;
    if (select.step()) existing = table.map(select.row());
    if (existing && !existing->deletedAt && existing->isProtected) return false;

    StampedRows rows;
    rows.uids = {uid};
    db.writeStamped(
        tx, table,
        [&](const QDateTime& stamp) {
          if (!existing) {
            table.insert(tx.connection(),
                         DocumentProtectionsCompanion::insert(deviceId, {.uid = uid, .updatedAt = stamp}));
            return;
          }
          table.update(tx.connection(),
                       DocumentProtectionsCompanion{
                           .isProtected = true, .updatedAt = stamp, .deletedAt = std::optional<QDateTime>()},
                       u"id = ?", {SqlValue(existing->id)});
        },
        rows);
    return true;
  });
}

QFuture<std::vector<DocumentProtection>> liveDocumentProtections(AppDatabase& db) {
  return db.run<std::vector<DocumentProtection>>([&db](Connection& connection) {
    Statement select =
        connection.prepare("SELECT * FROM document_protections WHERE deleted_at IS NULL AND protected = 1");
    std::vector<DocumentProtection> live;
    while (select.step()) live.push_back(db.documentProtections().map(select.row()));
    return live;
  });
}

}  // namespace pv
