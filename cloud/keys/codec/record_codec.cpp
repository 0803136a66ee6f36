#include "cloud/keys/codec/record_codec.h"

#include <string>

#include "cloud/keys/codec/canonical_json.h"
#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/codec/size_buckets.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"

namespace pv {
namespace {

std::span<const unsigned char> bytesOf(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

void requireKey(const SecretBytes& key) {
  if (key.size() != Sodium::kKeyBytes)
    throw ArgumentValueError("key.length", "must be exactly 32 bytes", std::to_string(key.size()));
}

SyncRecordQuarantined quarantined(const std::string& prefix, const char* detail) {
  return {QString::fromStdString(prefix + detail)};
}

}  // namespace

SyncRecordTooLargeException::SyncRecordTooLargeException(qsizetype payloadLength)
    : Error("SyncRecordTooLargeException: payload is " + std::to_string(payloadLength) +
            " bytes, exceeds the largest bucket (" + std::to_string(kLargestBucketPayloadBytes) +
            " bytes after the length prefix) \u2014 route through the attachment path instead."),
      payloadLength_(payloadLength) {}

std::string syncRecordPayload(const QString& recordType, const OrderedJson& row) {
  std::string text;
  text.reserve(2048);
  writeSyncRecordPayload(text, recordType, row);
  return text;
}

void writeSyncRecordPayload(std::string& out, const QString& recordType, const OrderedJson& row) {
  if (!row.is_object()) throw ArgumentError("row", "must be a JSON object");
  // The canonical text of {"recordType": ..., "row": ...}: its two keys are
  // in order already.
  out.clear();
  out += "{\"recordType\":";
  appendJsonString(out, recordType.toStdString());
  out += ",\"row\":";
  appendCanonicalJson(out, row);
  out += '}';
}

qsizetype syncRecordPayloadBytes(const QString& recordType, const OrderedJson& row) {
  return static_cast<qsizetype>(syncRecordPayload(recordType, row).size());
}

bool syncRecordFitsBucket(const QString& recordType, const OrderedJson& row) {
  return syncRecordPayloadBytes(recordType, row) + kBucketLengthPrefixBytes <= 2048;
}

SyncRecordContainer encodeRecordWithAad(const Sodium& sodium, const SecretBytes& key, QByteArrayView associatedData,
                                        const SyncRecordMeta& meta, const QString& recordType, const OrderedJson& row,
                                        int minBucketLen) {
  requireKey(key);
  const std::string payload = syncRecordPayload(recordType, row);
  const QByteArrayView bytes(payload.data(), static_cast<qsizetype>(payload.size()));
  return encodePayloadWithAad(sodium, key, associatedData, meta, bytes, minBucketLen);
}

SyncRecordContainer encodePayloadWithAad(const Sodium& sodium, const SecretBytes& key, QByteArrayView associatedData,
                                         const SyncRecordMeta& meta, QByteArrayView payload, int minBucketLen) {
  requireKey(key);
  if (minBucketLen < 0)
    throw ArgumentValueError("minBucketLen", "must not be negative", std::to_string(minBucketLen));
  const std::optional<int> bucket = chooseBucket(payload.size(), minBucketLen);
  if (!bucket) throw SyncRecordTooLargeException(payload.size());
  QByteArray nonce(static_cast<qsizetype>(Sodium::kNonceBytes), Qt::Uninitialized);
  sodium.randomBytes({reinterpret_cast<unsigned char*>(nonce.data()), Sodium::kNonceBytes});
  // Padded in the ciphertext's own buffer and sealed there: one allocation.
  QByteArray ct = padToBucket(payload, *bucket);
  ct.resize(*bucket + static_cast<qsizetype>(Sodium::kTagBytes));
  sodium.sealXChaCha20Poly1305InPlace({reinterpret_cast<unsigned char*>(ct.data()), static_cast<std::size_t>(ct.size())},
                                      associatedData, bytesOf(nonce), key.span());
  SyncRecordContainer container;
  container.v = kSyncRecordContainerVersion;
  container.recordUid = meta.recordUid;
  container.keyVersion = meta.keyVersion;
  container.updatedAtMillis = meta.updatedAtMillis;
  container.deletedAt = meta.deletedAt;
  container.bucketLen = *bucket;
  container.nonce = std::move(nonce);
  container.ct = std::move(ct);
  return container;
}

SyncRecordDecodeResult decodeRecordWithAad(const Sodium& sodium, const SecretBytes& key,
                                           QByteArrayView associatedData, const SyncRecordContainer& container) {
  requireKey(key);
  static const std::string kAead = "AEAD verification failed: ";
  QByteArray padded;
  try {
    padded = sodium.openXChaCha20Poly1305Bytes(container.ct, associatedData, bytesOf(container.nonce), key.span());
  } catch (const DecryptionFailedException& e) {
    return quarantined(kAead, e.what());
  } catch (const ArgumentError& e) {  // a nonce of the wrong length
    return quarantined(kAead, e.what());
  }
  QByteArrayView payload;
  try {
    payload = payloadOfBucket(padded);
  } catch (const RecordFormatError& e) {
    return quarantined("malformed length prefix: ", e.what());
  }
  OrderedJson parsed;
  try {
    parsed = parseJsonWithin(std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())));
  } catch (const JsonFormatError& e) {
    return quarantined("malformed JSON payload: ", e.what());
  }
  if (!parsed.is_object()) return SyncRecordQuarantined{QStringLiteral("unexpected payload shape")};
  const auto type = parsed.find("recordType");
  const auto row = parsed.find("row");
  if (type == parsed.end() || !type->is_string() || row == parsed.end() || !row->is_object())
    return SyncRecordQuarantined{QStringLiteral("unexpected payload shape")};
  return SyncRecordDecoded{QString::fromStdString(type->get_ref<const std::string&>()), std::move(*row)};
}

KeyVersionAvailability classifyKeyVersionAvailability(std::uint32_t keyVersion,
                                                      const std::set<std::uint32_t>& heldVersions) {
  return heldVersions.contains(keyVersion) ? KeyVersionAvailability::held : KeyVersionAvailability::needsVersionFetch;
}

}  // namespace pv
