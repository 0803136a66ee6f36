#include "cloud/keys/transports/sync_record_rest_write.h"

namespace pv {

FirestoreWrite syncRecordRestWrite(const QString& documentPath, const RecordToWrite& record) {
  const SyncRecordContainer& c = record.container;
  FirestoreFields fields{
      {QStringLiteral("recordUid"), c.recordUid},
      {QStringLiteral("v"), c.v},
      {QStringLiteral("keyVersion"), c.keyVersion},
      {QStringLiteral("updatedAt"), static_cast<qint64>(c.updatedAtMillis)},
      // A placeholder: the store puts its own time here.
      {QStringLiteral("serverUpdatedAt"), FirestoreTimestamp{0}},
      {QStringLiteral("deletedAt"), c.deletedAt},
      {QStringLiteral("bucketLen"), c.bucketLen},
      {QStringLiteral("nonce"), c.nonce},
      {QStringLiteral("ct"), c.ct},
  };
  if (record.scope.date) fields.set(QStringLiteral("date"), *record.scope.date);
  if (record.scope.accountId) fields.set(QStringLiteral("accountId"), *record.scope.accountId);
  return FirestoreWrite::set(documentPath + QStringLiteral("/records/") + c.recordUid, std::move(fields),
                             {QStringLiteral("serverUpdatedAt")});
}

}  // namespace pv
