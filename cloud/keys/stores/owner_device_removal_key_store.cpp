#include "cloud/keys/stores/owner_device_removal_key_store.h"

#include <QCoreApplication>
#include <QHash>

#include <nlohmann/json.hpp>

#include <limits>
#include <string>

#include "cloud/keys/codec/json_reader.h"
#include "cloud/keys/stores/secure_key_value_store.h"
#include "core/future_watch.h"

namespace pv {
namespace {

[[noreturn]] void broken(const std::string& what) {
  throw RemovalRecordFormatError("the stored owner-device removal state is malformed: " + what);
}

const OrderedJson& member(const OrderedJson& object, const char* key) {
  if (!object.is_object()) broken(std::string("expected an object holding \"") + key + "\"");
  const auto found = object.find(key);
  if (found == object.end()) broken(std::string("\"") + key + "\" is missing");
  return *found;
}

QString textMember(const OrderedJson& object, const char* key) {
  const OrderedJson& value = member(object, key);
  if (!value.is_string()) broken(std::string("\"") + key + "\" is not a text");
  return QString::fromStdString(value.get<std::string>());
}

template <class T, class Read>
QList<T> listMember(const OrderedJson& object, const char* key, Read read) {
  const OrderedJson& value = member(object, key);
  if (!value.is_array()) broken(std::string("\"") + key + "\" is not a list");
  QList<T> items;
  items.reserve(static_cast<qsizetype>(value.size()));
  for (const OrderedJson& item : value) items.append(read(item));
  return items;
}

template <class T>
OrderedJson listJson(const QList<T>& items) {
  OrderedJson list = OrderedJson::array();
  for (const T& item : items) list.push_back(item.toJson());
  return list;
}

}  // namespace

OrderedJson PartitionRef::toJson() const {
  return OrderedJson{{"documentUid", documentUid.toStdString()}, {"partitionId", partitionId.toStdString()}};
}

PartitionRef PartitionRef::fromJson(const OrderedJson& json) {
  return PartitionRef{textMember(json, "documentUid"), textMember(json, "partitionId")};
}

QString PartitionRef::toString() const {
  return QStringLiteral("PartitionRef(%1, %2)").arg(documentUid, partitionId);
}

size_t qHash(const PartitionRef& ref, size_t seed) noexcept { return qHashMulti(seed, ref.documentUid, ref.partitionId); }

QString structuralReasonName(OwnerDeviceRemovalStructuralReason reason) {
  switch (reason) {
    case OwnerDeviceRemovalStructuralReason::documentNotLocallyOpen:
      return QStringLiteral("documentNotLocallyOpen");
    case OwnerDeviceRemovalStructuralReason::diagnosisOrPreconditionFailure:
      return QStringLiteral("diagnosisOrPreconditionFailure");
    case OwnerDeviceRemovalStructuralReason::headEscrowUnreadable:
      return QStringLiteral("headEscrowUnreadable");
  }
  return {};
}

std::optional<OwnerDeviceRemovalStructuralReason> structuralReasonNamed(const QString& name) {
  for (const OwnerDeviceRemovalStructuralReason reason :
       {OwnerDeviceRemovalStructuralReason::documentNotLocallyOpen,
        OwnerDeviceRemovalStructuralReason::diagnosisOrPreconditionFailure,
        OwnerDeviceRemovalStructuralReason::headEscrowUnreadable}) {
    if (structuralReasonName(reason) == name) return reason;
  }
  return std::nullopt;
}

OrderedJson OwnerDeviceRemovalStructuralFailure::toJson() const {
  return OrderedJson{{"partition", partition.toJson()},
                     {"reason", structuralReasonName(reason).toStdString()},
                     {"detail", detail.toStdString()}};
}

OwnerDeviceRemovalStructuralFailure OwnerDeviceRemovalStructuralFailure::fromJson(const OrderedJson& json) {
  const PartitionRef partition = PartitionRef::fromJson(member(json, "partition"));
  const std::optional<OwnerDeviceRemovalStructuralReason> reason = structuralReasonNamed(textMember(json, "reason"));
  if (!reason) broken("\"reason\" names no known reason");
  return OwnerDeviceRemovalStructuralFailure{partition, *reason, textMember(json, "detail")};
}

OwnerDeviceRemovalState OwnerDeviceRemovalState::copyWith(const Changes& changes) const {
  OwnerDeviceRemovalState next = *this;
  if (changes.lastStepCompleted) next.lastStepCompleted = *changes.lastStepCompleted;
  if (changes.noDocumentsPath) next.noDocumentsPath = *changes.noDocumentsPath;
  if (changes.sweepPending) next.sweepPending = *changes.sweepPending;
  if (changes.needsAdoptionRetry) next.needsAdoptionRetry = *changes.needsAdoptionRetry;
  if (changes.structuralFailures) next.structuralFailures = *changes.structuralFailures;
  return next;
}

OrderedJson OwnerDeviceRemovalState::toJson() const {
  return OrderedJson{{"lastStepCompleted", lastStepCompleted},
                     {"noDocumentsPath", noDocumentsPath},
                     {"sweepPending", listJson(sweepPending)},
                     {"needsAdoptionRetry", listJson(needsAdoptionRetry)},
                     {"structuralFailures", listJson(structuralFailures)}};
}

OwnerDeviceRemovalState OwnerDeviceRemovalState::fromJson(const OrderedJson& json) {
  OwnerDeviceRemovalState state;
  const OrderedJson& step = member(json, "lastStepCompleted");
  if (!step.is_number_integer()) broken("\"lastStepCompleted\" is not an integer");
  const bool fits = step.is_number_unsigned() ? step.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                                              : step.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                                    step.get<std::int64_t>() <= std::numeric_limits<int>::max();
  if (!fits) broken("\"lastStepCompleted\" is out of range");
  state.lastStepCompleted = static_cast<int>(step.get<std::int64_t>());
  const OrderedJson& noDocuments = member(json, "noDocumentsPath");
  if (!noDocuments.is_boolean()) broken("\"noDocumentsPath\" is not a boolean");
  state.noDocumentsPath = noDocuments.get<bool>();
  state.sweepPending = listMember<PartitionRef>(json, "sweepPending", &PartitionRef::fromJson);
  state.needsAdoptionRetry = listMember<PartitionRef>(json, "needsAdoptionRetry", &PartitionRef::fromJson);
  state.structuralFailures = listMember<OwnerDeviceRemovalStructuralFailure>(
      json, "structuralFailures", &OwnerDeviceRemovalStructuralFailure::fromJson);
  return state;
}

OwnerDeviceRemovalState decodeOwnerDeviceRemovalState(const QString& text) {
  OrderedJson json;
  try {
    json = parseJsonWithin(text.toStdString());
  } catch (const JsonFormatError& error) {
    throw RemovalRecordFormatError(std::string("the stored owner-device removal state is not JSON: ") + error.what());
  }
  return OwnerDeviceRemovalState::fromJson(json);
}

OwnerDeviceRemovalKeyStore::OwnerDeviceRemovalKeyStore(std::shared_ptr<const SecureKeyValueStore> store)
    : store_(std::move(store)) {}

QString OwnerDeviceRemovalKeyStore::itemName(const QString& userUid, const QString& removedDeviceId) {
  return QString::fromLatin1(kOwnerDeviceRemovalStateItem) + QLatin1Char('.') + userUid + QLatin1Char('.') +
         removedDeviceId;
}

QFuture<std::optional<OwnerDeviceRemovalState>> OwnerDeviceRemovalKeyStore::read(
    const QString& userUid, const QString& removedDeviceId) const {
  return thenOn(QCoreApplication::instance(), store_->read(itemName(userUid, removedDeviceId)),
                [](const std::optional<QString>& text) -> std::optional<OwnerDeviceRemovalState> {
                  if (!text || text->isEmpty()) return std::nullopt;
                  return decodeOwnerDeviceRemovalState(*text);
                });
}

QFuture<void> OwnerDeviceRemovalKeyStore::write(const QString& userUid, const QString& removedDeviceId,
                                                const OwnerDeviceRemovalState& state) const {
  return store_->write(itemName(userUid, removedDeviceId), QString::fromStdString(dumpJson(state.toJson())));
}

QFuture<void> OwnerDeviceRemovalKeyStore::clear(const QString& userUid, const QString& removedDeviceId) const {
  return store_->write(itemName(userUid, removedDeviceId), QString());
}

}  // namespace pv
