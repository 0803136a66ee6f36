// Sync records from the cloud: any bytes as a container (its fields cut from
// the input) and as the plaintext inside a record that authenticates, opened
// as a document record and as a partition record. Opening never throws and
// never yields a row from a container it did not seal; a plaintext either
// is quarantined or gives a row that seals and opens again to the same
// canonical text. The payload's JSON reader agrees with nlohmann's on what
// it accepts (but for a NUL byte) and the values it builds, and canonical order is that of
// UTF-16 code units. Byte 0 picks the reading: even a container, odd a
// plaintext; the rest is the input. fuzz_support.h's header is not used.
#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/canonical_json.h"
#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/codec/record_codec.h"
#include "cloud/keys/codec/size_buckets.h"
#include "cloud/keys/codec/sync_record.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::OrderedJson;
using pv::fuzz::check;

const QString kUser = QStringLiteral("user-1");
const QString kDocument = QStringLiteral("doc-1");
const QString kPartition = QStringLiteral("part-1");

const pv::Sodium& sodium() {
  static const std::shared_ptr<const pv::Sodium> s = pv::loadSodium();
  return *s;
}

const pv::SecretBytes& key() {
  static const pv::SecretBytes k = pv::SecretBytes::copyOf(QByteArray(32, '\x5a'));
  return k;
}

bool sameJson(const OrderedJson& a, const OrderedJson& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i.key() != j.key() || !sameJson(*i, *j)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!sameJson(a[k], b[k])) return false;
    }
    return true;
  }
  if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>())) return false;
  return a == b;
}

// Every object's keys in ascending UTF-16 order, as QString compares them.
void checkCanonicalOrder(const OrderedJson& value, const QString& shown) {
  if (value.is_object()) {
    QString previous;
    bool first = true;
    for (auto i = value.begin(); i != value.end(); ++i) {
      const QString key = QString::fromStdString(i.key());
      check(first || previous < key, "keys out of UTF-16 order", shown);
      previous = key;
      first = false;
      checkCanonicalOrder(*i, shown);
    }
  } else if (value.is_array()) {
    for (const OrderedJson& element : value) checkCanonicalOrder(element, shown);
  }
}

void checkReader(const std::string& text, const QString& shown) {
  OrderedJson ours;
  bool read = true;
  try {
    ours = pv::parseJsonWithin(text);
  } catch (const pv::JsonFormatError& e) {
    read = false;
    // Only a nesting refusal may differ from nlohmann, which has no bound.
    if (std::strncmp(e.what(), "nesting", 7) == 0) return;
  }
  // nlohmann stops at a NUL byte as at the end; the reader refuses it.
  if (text.find('\0') != std::string::npos) {
    check(!read, "the reader took a NUL byte outside a string", shown);
    return;
  }
  OrderedJson theirs = OrderedJson::parse(text, nullptr, false);
  check(read != theirs.is_discarded(), "the reader and nlohmann disagree on a text", shown);
  if (!read) return;
  check(sameJson(ours, theirs), "the reader built another value than nlohmann", shown);
  const OrderedJson canonical = pv::canonicalizeJson(ours);
  checkCanonicalOrder(canonical, shown);
  check(pv::canonicalJsonText(ours) == pv::dumpJson(canonical), "canonical text and canonical value differ", shown);
}

pv::SyncRecordContainer sealed(const QByteArray& plaintext, const pv::SyncRecordMeta& meta, bool partition) {
  pv::SyncRecordContainer container;
  container.recordUid = meta.recordUid;
  container.keyVersion = meta.keyVersion;
  container.updatedAtMillis = meta.updatedAtMillis;
  container.deletedAt = meta.deletedAt;
  container.bucketLen = static_cast<int>(plaintext.size());
  container.nonce = QByteArray(24, '\x01');
  const QByteArray aad = partition ? pv::buildSharedPartitionRecordAad(3, kUser, kDocument, kPartition, meta)
                                   : pv::buildSyncRecordAad(3, kUser, kDocument, meta);
  const auto* nonce = reinterpret_cast<const unsigned char*>(container.nonce.constData());
  container.ct = sodium().sealXChaCha20Poly1305(plaintext, aad, {nonce, 24}, key().span());
  return container;
}

void checkOpened(const pv::SyncRecordDecodeResult& result, const pv::SyncRecordMeta& meta, const QString& shown) {
  const auto* decoded = std::get_if<pv::SyncRecordDecoded>(&result);
  if (decoded == nullptr) {
    check(!std::get<pv::SyncRecordQuarantined>(result).reason.isEmpty(), "a quarantine without a reason", shown);
    return;
  }
  check(decoded->row.is_object(), "a row that is no object", shown);
  // A row that opened seals again, unless it is too large for any bucket.
  try {
    const pv::SyncRecordContainer again =
        pv::encodeSyncRecord(sodium(), key(), kUser, kDocument, meta, decoded->recordType, decoded->row);
    const pv::SyncRecordDecodeResult reopened = pv::decodeSyncRecord(sodium(), again, key(), kUser, kDocument);
    const auto* back = std::get_if<pv::SyncRecordDecoded>(&reopened);
    check(back != nullptr, "a resealed row does not open", shown);
    check(back->recordType == decoded->recordType, "a resealed row changed its type", shown);
    check(pv::canonicalJsonText(back->row) == pv::canonicalJsonText(decoded->row), "a resealed row changed", shown);
  } catch (const pv::SyncRecordTooLargeException&) {
  }
}

void checkPlaintext(const QByteArray& plaintext, const QString& shown) {
  try {
    const QByteArray payload = pv::unpadFromBucket(plaintext);
    check(payload.size() <= plaintext.size() - 4, "a payload longer than its buffer", shown);
    checkReader(payload.toStdString(), shown);
  } catch (const pv::RecordFormatError&) {
  }
  const pv::SyncRecordMeta meta{QStringLiteral("0123456789abcdef0123456789abcdef"), 1, 1700000000000, false};
  checkOpened(pv::decodeSyncRecord(sodium(), sealed(plaintext, meta, false), key(), kUser, kDocument), meta, shown);
  const pv::SyncRecordContainer partition = sealed(plaintext, meta, true);
  checkOpened(pv::decodeSharedPartitionRecord(sodium(), partition, key(), kUser, kDocument, kPartition), meta, shown);
  check(!std::holds_alternative<pv::SyncRecordDecoded>(
            pv::decodeSharedPartitionRecord(sodium(), partition, key(), kUser, kDocument, QStringLiteral("part-2"))),
        "a partition record opened under another partition", shown);
}

// v (2 bytes), key version (4), stamp (8), deletion (1), nonce length (1),
// record uid length (1), then the nonce, the uid and the ciphertext.
void checkContainer(const QByteArray& bytes, const QString& shown) {
  const auto at = [&](qsizetype i) { return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0U; };
  const auto field = [&](qsizetype from, int width) {
    std::uint64_t value = 0;
    for (int k = 0; k < width; ++k) value = (value << 8) | at(from + k);
    return value;
  };
  pv::SyncRecordContainer container;
  container.v = static_cast<int>(field(0, 2)) - 1000;  // 1003 is version 3
  container.keyVersion = static_cast<std::uint32_t>(field(2, 4));
  container.updatedAtMillis = field(6, 8);
  container.deletedAt = (at(14) & 1U) != 0;
  const qsizetype nonceLength = at(15);
  const qsizetype uidLength = at(16);
  qsizetype pos = 17;
  container.nonce = bytes.mid(pos, nonceLength);
  pos += nonceLength;
  container.recordUid = QString::fromUtf8(bytes.mid(pos, uidLength));
  pos += uidLength;
  container.ct = bytes.mid(pos);
  container.bucketLen = static_cast<int>(container.ct.size());
  const pv::SyncRecordDecodeResult document = pv::decodeSyncRecord(sodium(), container, key(), kUser, kDocument);
  check(std::holds_alternative<pv::SyncRecordQuarantined>(document), "a forged container opened", shown);
  const pv::SyncRecordDecodeResult partition =
      pv::decodeSharedPartitionRecord(sodium(), container, key(), kUser, kDocument, kPartition);
  check(std::holds_alternative<pv::SyncRecordQuarantined>(partition), "a forged partition record opened", shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    if ((data[0] & 1U) != 0) {
      checkPlaintext(bytes, shown);
    } else {
      checkContainer(bytes, shown);
    }
  });
  return 0;
}
