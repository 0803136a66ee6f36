// Record documents from the cloud: any bytes as a typed field map, read by
// the sync record reader and the partition record reader. Each read gives a
// container or a CloudDocumentShapeError, never another failure; a
// container read holds exactly the fields' values, and written back as a
// record document it reads again the same. Byte 0 picks the map: even, the
// rest is the fields' JSON on the store's wire; odd, the rest builds the
// map field by field (a name byte, a kind byte, a length byte and the value's
// bytes). fuzz_support.h's header is not used.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/sync_record_rest_write.h"
#include "cloud/store/firestore_values.h"
#include "cloud/sync/record_documents.h"
#include "core/json_text.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::FirestoreFields;
using pv::FirestoreValue;
using pv::fuzz::check;

const char* const kNames[] = {"v",         "recordUid", "keyVersion", "updatedAt",      "deletedAt",
                              "bucketLen", "nonce",     "ct",         "serverUpdatedAt", "writerDeviceId",
                              "date",      "accountId"};

// The fields built from the bytes after the first.
FirestoreFields builtFields(const std::uint8_t* data, std::size_t size) {
  FirestoreFields fields;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::uint8_t nameByte = data[at];
    const std::uint8_t kind = data[at + 1];
    std::size_t length = data[at + 2];
    at += 3;
    length = std::min(length, size - at);
    const QByteArray bytes(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(length));
    at += length;
    const QString name = nameByte < 200 ? QString::fromLatin1(kNames[nameByte % std::size(kNames)])
                                        : QString::fromLatin1(bytes.toHex().left(8));
    qint64 integer = 0;
    std::memcpy(&integer, bytes.leftJustified(8, '\0').constData(), sizeof integer);
    switch (kind % 9) {
      case 0: fields.set(name, FirestoreValue()); break;
      case 1: fields.set(name, integer); break;
      case 2: fields.set(name, integer % 4096); break;
      case 3: {
        double real = 0;
        std::memcpy(&real, bytes.leftJustified(8, '\0').constData(), sizeof real);
        fields.set(name, real);
        break;
      }
      case 4: fields.set(name, (integer & 1) != 0); break;
      case 5: fields.set(name, QString::fromUtf8(bytes)); break;
      case 6: fields.set(name, bytes); break;
      case 7: fields.set(name, pv::FirestoreTimestamp{integer}); break;
      default: fields.set(name, FirestoreFields{{QStringLiteral("nested"), integer}}); break;
    }
  }
  return fields;
}

template <class Read>
auto readOrShapeError(Read read) -> std::optional<decltype(read())> {
  try {
    return read();
  } catch (const pv::CloudDocumentShapeError&) {
    return std::nullopt;
  }
}

void checkContainer(const pv::SyncRecordContainer& c, const FirestoreFields& fields, const QString& shown) {
  check(FirestoreValue(c.recordUid) == *fields.find(QStringLiteral("recordUid")), "another record uid", shown);
  check(FirestoreValue(c.deletedAt) == *fields.find(QStringLiteral("deletedAt")), "another tombstone flag", shown);
  check(FirestoreValue(c.nonce) == *fields.find(QStringLiteral("nonce")) &&
            FirestoreValue(c.ct) == *fields.find(QStringLiteral("ct")),
        "other bytes", shown);
  check(FirestoreValue(c.v) == *fields.find(QStringLiteral("v")) &&
            FirestoreValue(static_cast<qint64>(c.keyVersion)) == *fields.find(QStringLiteral("keyVersion")) &&
            FirestoreValue(c.bucketLen) == *fields.find(QStringLiteral("bucketLen")),
        "another version or bucket", shown);
}

void checkFields(const FirestoreFields& fields, const QString& shown) {
  const auto record = readOrShapeError([&] { return pv::syncRecordFromFields(fields); });
  const auto partition = readOrShapeError([&] { return pv::partitionRecordFromFields(fields); });
  // The partition reader asks for everything the record reader does.
  check(!partition || record, "a partition record that is no sync record", shown);
  if (record) {
    checkContainer(*record, fields, shown);
    const FirestoreValue* stamp = fields.find(QStringLiteral("serverUpdatedAt"));
    const pv::FirestoreTimestamp* time = stamp != nullptr ? stamp->as<pv::FirestoreTimestamp>() : nullptr;
    check(record->serverUpdatedAt == (time ? std::optional<std::int64_t>(time->micros) : std::nullopt),
          "another server time", shown);
    // Written back, it reads the same (the write's own server time aside).
    const pv::FirestoreWrite write =
        pv::syncRecordRestWrite(QStringLiteral("sync_docs/u/documents/d"), pv::RecordToWrite{*record, {}});
    FirestoreFields written = std::get<pv::FirestoreSetWrite>(write.kind()).fields;
    written.set(QStringLiteral("serverUpdatedAt"), stamp != nullptr ? *stamp : FirestoreValue());
    check(pv::syncRecordFromFields(written) == *record, "a record that does not read back", shown);
  }
  if (partition) {
    checkContainer(partition->container, fields, shown);
    check(!partition->container.serverUpdatedAt, "a partition record with a server time", shown);
    const FirestoreValue* writer = fields.find(QStringLiteral("writerDeviceId"));
    check(writer == nullptr ? !partition->writerDeviceId
                            : partition->writerDeviceId && FirestoreValue(*partition->writerDeviceId) == *writer,
          "another writer", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    if (data[0] % 2 == 0) {
      const pv::OrderedJson json = pv::parseOrderedJson(std::string_view(bytes.constData() + 1, size - 1));
      if (json.is_discarded()) return;
      checkFields(pv::decodeFields(json), shown);
    } else {
      checkFields(builtFields(data + 1, size - 1), shown);
    }
  });
  return 0;
}
