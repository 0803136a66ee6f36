#include "cloud/sync/record_documents.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/store/firestore_replies.h"

namespace pv {
namespace {

[[noreturn]] void mistyped(const QString& name, const char* rule) {
  throw CloudDocumentShapeError((name + QStringLiteral(": ") + QString::fromLatin1(rule)).toStdString());
}

const FirestoreValue& present(const FirestoreFields& fields, const QString& name, const char* rule) {
  const FirestoreValue* value = fields.find(name);
  if (value == nullptr || value->isAbsent()) mistyped(name, rule);
  return *value;
}

// An integer field within [low, high].
qint64 integerIn(const FirestoreFields& fields, const QString& name, qint64 low, qint64 high) {
  static constexpr const char* kRule = "must be an integer of the container's range";
  const qint64* value = present(fields, name, kRule).as<qint64>();
  if (value == nullptr || *value < low || *value > high) mistyped(name, kRule);
  return *value;
}

// A number, its fraction dropped; the container keeps no negative times.
std::uint64_t millisOf(const FirestoreFields& fields, const QString& name) {
  static constexpr const char* kRule = "must be a number of milliseconds from 0";
  const FirestoreValue& value = present(fields, name, kRule);
  if (const qint64* integer = value.as<qint64>()) {
    if (*integer < 0) mistyped(name, kRule);
    return static_cast<std::uint64_t>(*integer);
  }
  const double* real = value.as<double>();
  if (real == nullptr || !std::isfinite(*real) || *real <= -1.0 || *real >= 18446744073709551616.0) {
    mistyped(name, kRule);
  }
  return static_cast<std::uint64_t>(std::trunc(*real));
}

SyncRecordContainer containerOf(const FirestoreFields& fields) {
  constexpr qint64 kIntMax = std::numeric_limits<int>::max();
  SyncRecordContainer container;
  container.v = static_cast<int>(integerIn(fields, QStringLiteral("v"), std::numeric_limits<int>::min(), kIntMax));
  const QString* uid = present(fields, QStringLiteral("recordUid"), "must be text").as<QString>();
  if (uid == nullptr) mistyped(QStringLiteral("recordUid"), "must be text");
  container.recordUid = *uid;
  container.keyVersion = static_cast<std::uint32_t>(
      integerIn(fields, QStringLiteral("keyVersion"), 0, std::numeric_limits<std::uint32_t>::max()));
  container.updatedAtMillis = millisOf(fields, QStringLiteral("updatedAt"));
  const bool* deleted = present(fields, QStringLiteral("deletedAt"), "must be a boolean").as<bool>();
  if (deleted == nullptr) mistyped(QStringLiteral("deletedAt"), "must be a boolean");
  container.deletedAt = *deleted;
  container.bucketLen = static_cast<int>(integerIn(fields, QStringLiteral("bucketLen"), 0, kIntMax));
  for (const auto& [name, bytes] : {std::pair{QStringLiteral("nonce"), &container.nonce},
                                    std::pair{QStringLiteral("ct"), &container.ct}}) {
    const QByteArray* held = present(fields, name, "must be bytes").as<QByteArray>();
    if (held == nullptr) mistyped(name, "must be bytes");
    *bytes = *held;
  }
  return container;
}

std::optional<std::int64_t> serverMicrosOf(const FirestoreFields& fields) {
  const FirestoreValue* stamp = fields.find(QStringLiteral("serverUpdatedAt"));
  const FirestoreTimestamp* time = stamp != nullptr ? stamp->as<FirestoreTimestamp>() : nullptr;
  return time != nullptr ? std::optional<std::int64_t>(time->micros) : std::nullopt;
}

// What of a record that does not read still does: its uid and server time.
SyncRecordContainer unreadableRecord(const FirestoreFields& fields, QString reason) {
  SyncRecordContainer container;
  if (const FirestoreValue* uid = fields.find(QStringLiteral("recordUid"))) {
    if (const QString* text = uid->as<QString>()) container.recordUid = *text;
  }
  container.serverUpdatedAt = serverMicrosOf(fields);
  container.unreadable = std::move(reason);
  return container;
}

}  // namespace

SyncRecordContainer syncRecordFromFields(const FirestoreFields& fields) {
  SyncRecordContainer container = containerOf(fields);
  container.serverUpdatedAt = serverMicrosOf(fields);
  return container;
}

PartitionRecord partitionRecordFromFields(const FirestoreFields& fields) {
  PartitionRecord record{containerOf(fields), std::nullopt};
  const FirestoreValue* writer = fields.find(QStringLiteral("writerDeviceId"));
  if (writer != nullptr && !writer->isAbsent()) {
    const QString* text = writer->as<QString>();
    if (text == nullptr) mistyped(QStringLiteral("writerDeviceId"), "must be text when present");
    record.writerDeviceId = *text;
  }
  return record;
}

std::vector<SyncRecordContainer> syncRecordsOf(const std::vector<FirestoreQueryDocument>& documents) {
  std::vector<SyncRecordContainer> records;
  records.reserve(documents.size());
  for (const FirestoreQueryDocument& document : documents) {
    try {
      records.push_back(syncRecordFromFields(document.fields));
    } catch (const CloudDocumentShapeError& failure) {
      records.push_back(unreadableRecord(document.fields, QString::fromUtf8(failure.what())));
    }
  }
  return records;
}

std::vector<PartitionRecord> partitionRecordsOf(const std::vector<FirestoreQueryDocument>& documents) {
  std::vector<PartitionRecord> records;
  records.reserve(documents.size());
  for (const FirestoreQueryDocument& document : documents) {
    records.push_back(partitionRecordFromFields(document.fields));
  }
  return records;
}

}  // namespace pv
