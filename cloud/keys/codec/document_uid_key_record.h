// The row of the fixed-uid "DocumentUidKey" record, which carries a
// document's uid key to its other devices, and its sealed form for the
// first records of a newly synchronised document. The key is a secret: it
// never reaches a log or an error text. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

#include "cloud/keys/codec/record_to_write.h"
#include "core/json_text.h"

namespace pv {

class SecretBytes;
class Sodium;

inline constexpr const char* kDocumentUidKeyRecordType = "DocumentUidKey";
inline constexpr const char* kDocumentUidKeyRecordUid = "fa5b9a4497c2219b7c7a7c9fb38d5ed0";

// {"$w": 2, "k": the key in standard Base64 with padding, "v": 1}.
[[nodiscard]] OrderedJson documentUidKeyRow(const QByteArray& uidKey);
// The 32 key bytes of a row whose "v" is 1 and whose "k" is Base64 of
// exactly 32 bytes; none for anything else.
[[nodiscard]] std::optional<QByteArray> parseDocumentUidKeyRow(const OrderedJson& row);

// The live "DocumentUidKey" record of `documentUid` under key version 1,
// sealed with the document key, with the empty scope. Throws what
// encodeSyncRecord throws.
[[nodiscard]] RecordToWrite encodeDocumentUidKeyRecord(const SecretBytes& documentKey, const QString& documentUid,
                                                      const QByteArray& uidKey, std::uint64_t stampMillis,
                                                      const Sodium& sodium, const QString& userUid);

}  // namespace pv
