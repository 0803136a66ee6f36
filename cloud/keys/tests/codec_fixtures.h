// Shared pieces of the codec tests: a sodium whose random bytes count up, a
// fixed document key, and sealing raw plaintext the way a record is sealed,
// to reach the reader's checks behind the AEAD.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

#include "cloud/keys/codec/sync_record.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/testing/counting_random.h"

namespace pv::testing {

inline std::shared_ptr<const Sodium> countingSodium() {
  return std::make_shared<const Sodium>(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
}

inline SecretBytes keyOf(char fill) { return SecretBytes::copyOf(QByteArray(32, fill)); }

inline const QString kUser = QStringLiteral("user-1");
inline const QString kDocument = QStringLiteral("doc-1");
inline const QString kRecordUid = QStringLiteral("0123456789abcdef0123456789abcdef");

inline SyncRecordMeta metaOf(std::uint32_t keyVersion = 1, std::uint64_t stamp = 1700000000123, bool deleted = false) {
  return {kRecordUid, keyVersion, stamp, deleted};
}

inline std::span<const unsigned char> spanOf(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// A container holding `plaintext` as its padded bytes, sealed for kUser and
// kDocument under `key`.
inline SyncRecordContainer sealRaw(const Sodium& sodium, const SecretBytes& key, const QByteArray& plaintext) {
  const SyncRecordMeta meta = metaOf();
  SyncRecordContainer container;
  container.recordUid = meta.recordUid;
  container.keyVersion = meta.keyVersion;
  container.updatedAtMillis = meta.updatedAtMillis;
  container.bucketLen = static_cast<int>(plaintext.size());
  container.nonce = QByteArray(24, '\x07');
  const QByteArray aad = buildSyncRecordAad(3, kUser, kDocument, meta);
  container.ct = sodium.sealXChaCha20Poly1305(plaintext, aad, spanOf(container.nonce), key.span());
  return container;
}

}  // namespace pv::testing
