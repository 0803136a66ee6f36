#include "cloud/keys/codec/document_uid_key_record.h"

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/sync_record.h"

namespace pv {
namespace {

constexpr int kUidKeyBytes = 32;

}  // namespace

OrderedJson documentUidKeyRow(const QByteArray& uidKey) {
  OrderedJson row = OrderedJson::object();
  row["$w"] = 2;
  QByteArray text = uidKey.toBase64();
  row["k"] = text.toStdString();
  text.fill('\0');
  row["v"] = 1;
  return row;
}

std::optional<QByteArray> parseDocumentUidKeyRow(const OrderedJson& row) {
  if (!row.is_object()) return std::nullopt;
  const auto version = row.find("v");
  if (version == row.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) return std::nullopt;
  const auto key = row.find("k");
  if (key == row.end() || !key->is_string()) return std::nullopt;
  const std::string& text = key->get_ref<const std::string&>();
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != kUidKeyBytes) return std::nullopt;
  return std::move(decoded.decoded);
}

RecordToWrite encodeDocumentUidKeyRecord(const SecretBytes& documentKey, const QString& documentUid,
                                         const QByteArray& uidKey, std::uint64_t stampMillis, const Sodium& sodium,
                                         const QString& userUid) {
  SyncRecordMeta meta;
  meta.recordUid = QString::fromLatin1(kDocumentUidKeyRecordUid);
  meta.keyVersion = 1;
  meta.updatedAtMillis = stampMillis;
  meta.deletedAt = false;
  OrderedJson row = documentUidKeyRow(uidKey);
  RecordToWrite record;
  record.container = encodeSyncRecord(sodium, documentKey, userUid, documentUid, meta,
                                      QString::fromLatin1(kDocumentUidKeyRecordType), row);
  row.clear();
  return record;
}

}  // namespace pv
