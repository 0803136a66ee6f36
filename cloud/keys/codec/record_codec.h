// Sealing and opening one synchronised record with XChaCha20-Poly1305 under
// associated data the caller builds for the record's kind: the payload is
// the canonical JSON of {"recordType", "row"}, padded to a size bucket, and
// only the 24-byte nonce is random. Keys come from the caller, in guarded
// memory. Pure; re-entrant on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <set>
#include <string>

#include "cloud/keys/codec/sync_record_types.h"

namespace pv {

class SecretBytes;
class Sodium;

// The payload's UTF-8 bytes. Throws ArgumentError ("row") for a row that is
// no object, ("json") for text that is not valid UTF-8.
[[nodiscard]] std::string syncRecordPayload(const QString& recordType, const OrderedJson& row);
// The same written over `out`, whose capacity a batch reuses.
void writeSyncRecordPayload(std::string& out, const QString& recordType, const OrderedJson& row);
[[nodiscard]] qsizetype syncRecordPayloadBytes(const QString& recordType, const OrderedJson& row);
// The payload and its prefix fit the 2048-byte bucket.
[[nodiscard]] bool syncRecordFitsBucket(const QString& recordType, const OrderedJson& row);

// Format version 3, the meta's fields, the bucket, a fresh nonce and the
// ciphertext. Throws SyncRecordTooLargeException when no bucket of at least
// `minBucketLen` holds the payload; ArgumentValueError for a key that is not
// 32 bytes or a negative minimum.
[[nodiscard]] SyncRecordContainer encodeRecordWithAad(const Sodium& sodium, const SecretBytes& key,
                                                      QByteArrayView associatedData, const SyncRecordMeta& meta,
                                                      const QString& recordType, const OrderedJson& row,
                                                      int minBucketLen = 0);

// The same for a payload the caller has built and measured already
// (syncRecordPayload), so that a row is serialised once.
[[nodiscard]] SyncRecordContainer encodePayloadWithAad(const Sodium& sodium, const SecretBytes& key,
                                                       QByteArrayView associatedData, const SyncRecordMeta& meta,
                                                       QByteArrayView payload, int minBucketLen = 0);

// Never throws for bad data: a record that does not authenticate, unpad,
// parse or have the payload's shape is quarantined with the reason. Throws
// ArgumentValueError for a key that is not 32 bytes.
[[nodiscard]] SyncRecordDecodeResult decodeRecordWithAad(const Sodium& sodium, const SecretBytes& key,
                                                         QByteArrayView associatedData,
                                                         const SyncRecordContainer& container);

[[nodiscard]] KeyVersionAvailability classifyKeyVersionAvailability(std::uint32_t keyVersion,
                                                                    const std::set<std::uint32_t>& heldVersions);

}  // namespace pv
