// The sync record container of a document's rows and of a capture
// partition's records: the associated data that binds a record to its user,
// document (and partition), uid, key version, stamp and deletion flag, and
// the reader's version rule (exactly 3). Pure; re-entrant on any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include "cloud/keys/codec/sync_record_types.h"

namespace pv {

class SecretBytes;
class Sodium;

// u16 version, text fields user uid, document uid, record uid, u32 key
// version, u64 stamp, u8 deletion flag.
[[nodiscard]] QByteArray buildSyncRecordAad(int version, const QString& userUid, const QString& documentUid,
                                            const SyncRecordMeta& meta);
// The same with the partition id's text field after the document uid.
[[nodiscard]] QByteArray buildSharedPartitionRecordAad(int version, const QString& userUid,
                                                       const QString& documentUid, const QString& partitionId,
                                                       const SyncRecordMeta& meta);

// Seals a document row under the DEK of `meta.keyVersion`. Throws
// SyncRecordTooLargeException when the payload fits no bucket.
[[nodiscard]] SyncRecordContainer encodeSyncRecord(const Sodium& sodium, const SecretBytes& documentKey,
                                                   const QString& userUid, const QString& documentUid,
                                                   const SyncRecordMeta& meta, const QString& recordType,
                                                   const OrderedJson& row, int minBucketLen = 0);

// Never throws for bad records: another container version, an unreadable
// container, and every failure to open, is a quarantine with the reason.
[[nodiscard]] SyncRecordDecodeResult decodeSyncRecord(const Sodium& sodium, const SyncRecordContainer& container,
                                                      const SecretBytes& documentKey, const QString& userUid,
                                                      const QString& documentUid);
// A capture partition's record under the shared partition key held for the
// container's key version.
[[nodiscard]] SyncRecordDecodeResult decodeSharedPartitionRecord(const Sodium& sodium,
                                                                 const SyncRecordContainer& container,
                                                                 const SecretBytes& sharedPartitionKey,
                                                                 const QString& userUid, const QString& documentUid,
                                                                 const QString& partitionId);

}  // namespace pv
