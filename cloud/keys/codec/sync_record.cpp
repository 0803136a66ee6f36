#include "cloud/keys/codec/sync_record.h"

#include "cloud/keys/codec/byte_writer.h"
#include "cloud/keys/codec/record_codec.h"

namespace pv {
namespace {

void writeMeta(ByteWriter& aad, const SyncRecordMeta& meta) {
  aad.text(meta.recordUid).u32(meta.keyVersion).u64(meta.updatedAtMillis).u8(meta.deletedAt ? 1 : 0);
}

std::optional<SyncRecordQuarantined> refusedUnopened(const SyncRecordContainer& container) {
  if (container.unreadable) return SyncRecordQuarantined{QStringLiteral("unreadable record: ") + *container.unreadable};
  if (container.v == kSyncRecordContainerVersion) return std::nullopt;
  return SyncRecordQuarantined{QStringLiteral("unknown container version: ") + QString::number(container.v)};
}

}  // namespace

QByteArray buildSyncRecordAad(int version, const QString& userUid, const QString& documentUid,
                              const SyncRecordMeta& meta) {
  ByteWriter aad(128);
  aad.u16(static_cast<std::uint16_t>(version)).text(userUid).text(documentUid);
  writeMeta(aad, meta);
  return aad.take();
}

QByteArray buildSharedPartitionRecordAad(int version, const QString& userUid, const QString& documentUid,
                                         const QString& partitionId, const SyncRecordMeta& meta) {
  ByteWriter aad(160);
  aad.u16(static_cast<std::uint16_t>(version)).text(userUid).text(documentUid).text(partitionId);
  writeMeta(aad, meta);
  return aad.take();
}

SyncRecordContainer encodeSyncRecord(const Sodium& sodium, const SecretBytes& documentKey, const QString& userUid,
                                     const QString& documentUid, const SyncRecordMeta& meta,
                                     const QString& recordType, const OrderedJson& row, int minBucketLen) {
  const QByteArray aad = buildSyncRecordAad(kSyncRecordContainerVersion, userUid, documentUid, meta);
  return encodeRecordWithAad(sodium, documentKey, aad, meta, recordType, row, minBucketLen);
}

SyncRecordDecodeResult decodeSyncRecord(const Sodium& sodium, const SyncRecordContainer& container,
                                        const SecretBytes& documentKey, const QString& userUid,
                                        const QString& documentUid) {
  if (auto refused = refusedUnopened(container)) return *refused;
  const QByteArray aad = buildSyncRecordAad(container.v, userUid, documentUid, container.meta());
  return decodeRecordWithAad(sodium, documentKey, aad, container);
}

SyncRecordDecodeResult decodeSharedPartitionRecord(const Sodium& sodium, const SyncRecordContainer& container,
                                                   const SecretBytes& sharedPartitionKey, const QString& userUid,
                                                   const QString& documentUid, const QString& partitionId) {
  if (auto refused = refusedUnopened(container)) return *refused;
  const QByteArray aad =
      buildSharedPartitionRecordAad(container.v, userUid, documentUid, partitionId, container.meta());
  return decodeRecordWithAad(sodium, sharedPartitionKey, aad, container);
}

}  // namespace pv
