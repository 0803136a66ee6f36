#include "cloud/keys/transports/enrollment_ring_transport.h"

#include <QCoreApplication>

#include <array>
#include <cmath>

#include "cloud/keys/ring/ring_device_names.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/future_watch.h"

namespace pv {
namespace {

namespace df = document_fields;

QString label(const char* operation) {
  return QStringLiteral("RestEnrollmentRingTransport.") + QString::fromLatin1(operation);
}

QString userRoot(const QString& userUid) { return QStringLiteral("sync_docs/") + userUid; }
QString devicePath(const QString& userUid, const QString& deviceId) {
  return userRoot(userUid) + QStringLiteral("/devices/") + deviceId;
}
QString versionPath(const QString& userUid, const char* collection, const QString& deviceId, std::int64_t version) {
  return userRoot(userUid) + u'/' + QString::fromLatin1(collection) + u'/' + deviceId + QStringLiteral("/versions/") +
         QString::number(version);
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

FirestoreWrite activation(const QString& userUid, const QString& deviceId, std::int64_t accountKeyVersion) {
  return FirestoreWrite::update(devicePath(userUid, deviceId),
                                {{QStringLiteral("status"), "active"},
                                 {QStringLiteral("accountKeyVersion"), accountKeyVersion}},
                                ExistsPrecondition{true});
}

FirestoreWrite wrappedPrivkey(const QString& userUid, const QString& deviceId, std::int64_t accountKeyVersion,
                              const QByteArray& sealed, std::int64_t createdAt, const QString& approverDeviceId,
                              const QByteArray& signature) {
  return FirestoreWrite::set(versionPath(userUid, "wrapped_privkeys", deviceId, accountKeyVersion),
                             {{QStringLiteral("deviceId"), deviceId},
                              {QStringLiteral("accountKeyVersion"), accountKeyVersion},
                              {QStringLiteral("sealed"), b64(sealed)},
                              {QStringLiteral("createdAt"), createdAt},
                              {QStringLiteral("approverDeviceId"), approverDeviceId},
                              {QStringLiteral("provenanceSig"), b64(signature)}});
}

FirestoreWrite wrappedKey(const QString& userUid, const char* collection, const QString& deviceId,
                          const ApprovalKeyDocument& key, std::int64_t createdAt, const QString& approverDeviceId) {
  return FirestoreWrite::set(versionPath(userUid, collection, deviceId, key.keyVersion),
                             {{QStringLiteral("deviceId"), deviceId},
                              {QStringLiteral("keyVersion"), key.keyVersion},
                              {QStringLiteral("sealed"), b64(key.sealed)},
                              {QStringLiteral("createdAt"), createdAt},
                              {QStringLiteral("approverDeviceId"), approverDeviceId},
                              {QStringLiteral("provenanceSig"), b64(key.provenanceSignature)}});
}

std::optional<WrappedKeyWire> readWrappedKey(const std::optional<FirestoreFields>& fields) {
  if (!fields) return std::nullopt;
  return WrappedKeyWire{df::integer(*fields, QStringLiteral("keyVersion")),
                        df::base64(*fields, QStringLiteral("sealed")),
                        df::text(*fields, QStringLiteral("approverDeviceId")),
                        df::base64(*fields, QStringLiteral("provenanceSig"))};
}

bool boundedText(const FirestoreFields& fields, const char* name, qsizetype longest) {
  const FirestoreValue* value = fields.find(QString::fromLatin1(name));
  const QString* text = value ? value->as<QString>() : nullptr;
  return text != nullptr && text->size() <= longest;
}

}  // namespace

DeviceEnrollmentRecord decodeRingDocument(const FirestoreFields& fields) {
  DeviceEnrollmentRecord record;
  record.deviceId = df::text(fields, QStringLiteral("deviceId"));
  const QString pubkey = df::text(fields, QStringLiteral("pubkey"));
  const QString signPubkey = df::text(fields, QStringLiteral("signPubkey"));
  record.model = df::text(fields, QStringLiteral("model"));
  record.os = df::text(fields, QStringLiteral("os"));
  record.boxPublicKey = df::base64Of(FirestoreValue(pubkey), QStringLiteral("pubkey"));
  record.signPublicKey = df::base64Of(FirestoreValue(signPubkey), QStringLiteral("signPubkey"));
  const FirestoreValue& enrolledAt = df::required(fields, QStringLiteral("enrolledAt"));
  if (const qint64* integer = enrolledAt.as<qint64>()) {
    record.enrolledAt = *integer;
  } else if (const double* real = enrolledAt.as<double>();
             real != nullptr && std::isfinite(*real) && std::abs(*real) < 9223372036854775808.0) {
    record.enrolledAt = static_cast<std::int64_t>(std::trunc(*real));
  } else {
    throw CloudDocumentShapeError("enrolledAt: must be a number");
  }
  record.status = df::text(fields, QStringLiteral("status"));
  record.name = df::optionalText(fields, QStringLiteral("name"));
  record.appKind = ringAppKindFromWire(df::optionalText(fields, QStringLiteral("appKind")));
  return record;
}

bool ringDocAcceptsRevoke(const QString& documentId, const FirestoreFields& fields) {
  static const std::array<QString, 10> known{
      QStringLiteral("deviceId"), QStringLiteral("pubkey"),     QStringLiteral("signPubkey"),
      QStringLiteral("model"),    QStringLiteral("os"),         QStringLiteral("enrolledAt"),
      QStringLiteral("status"),   QStringLiteral("accountKeyVersion"), QStringLiteral("name"),
      QStringLiteral("appKind")};
  for (const FirestoreField& field : fields) {
    if (std::find(known.begin(), known.end(), field.name) == known.end()) return false;
  }
  if (df::optionalText(fields, QStringLiteral("deviceId")) != documentId) return false;
  for (const char* name : {"pubkey", "signPubkey", "model", "os"}) {
    if (!boundedText(fields, name, 128)) return false;
  }
  const FirestoreValue* enrolledAt = fields.find(QStringLiteral("enrolledAt"));
  if (enrolledAt == nullptr || (enrolledAt->as<qint64>() == nullptr && enrolledAt->as<double>() == nullptr)) {
    return false;
  }
  if (const FirestoreValue* version = fields.find(QStringLiteral("accountKeyVersion"))) {
    const qint64* integer = version->as<qint64>();
    if (integer == nullptr || *integer < 1) return false;
  }
  if (const FirestoreValue* name = fields.find(QStringLiteral("name"))) {
    const QString* text = name->as<QString>();
    if (text == nullptr || text->isEmpty() || text->size() > 64) return false;
  }
  if (const FirestoreValue* appKind = fields.find(QStringLiteral("appKind"))) {
    const QString* text = appKind->as<QString>();
    if (text == nullptr || !ringAppKindFromWire(*text)) return false;
  }
  return true;
}

std::variant<DeviceEnrollmentRecord, UndecodableRingDevice> splitRingDocument(const QString& documentId,
                                                                               const FirestoreFields& fields) {
  try {
    return decodeRingDocument(fields);
  } catch (const std::exception&) {
    return UndecodableRingDevice{documentId, df::optionalText(fields, QStringLiteral("status")),
                                 df::optionalText(fields, QStringLiteral("name")),
                                 ringDocAcceptsRevoke(documentId, fields)};
  }
}

RestEnrollmentRingTransport::RestEnrollmentRingTransport(FirestoreRestClient client, RingAppKind appKind)
    : client_(std::move(client)), appKind_(appKind) {}

QFuture<RingDeviceList> RestEnrollmentRingTransport::listDevicesReporting(const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(label("listDevices"), QStringLiteral("devices"), userRoot(userUid)),
                [](const std::vector<FirestoreQueryDocument>& documents) {
                  RingDeviceList list;
                  for (const FirestoreQueryDocument& document : documents) {
                    auto split = splitRingDocument(df::documentIdOf(document.name), document.fields);
                    if (auto* record = std::get_if<DeviceEnrollmentRecord>(&split)) {
                      list.records.push_back(std::move(*record));
                    } else {
                      list.undecodable.push_back(std::get<UndecodableRingDevice>(std::move(split)));
                    }
                  }
                  return list;
                });
}

QFuture<std::vector<DeviceEnrollmentRecord>> RestEnrollmentRingTransport::listDevices(const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(label("listDevices"), QStringLiteral("devices"), userRoot(userUid)),
                [](const std::vector<FirestoreQueryDocument>& documents) {
                  std::vector<DeviceEnrollmentRecord> records;
                  records.reserve(documents.size());
                  for (const FirestoreQueryDocument& document : documents) {
                    records.push_back(decodeRingDocument(document.fields));
                  }
                  return records;
                });
}

QFuture<std::optional<DeviceEnrollmentRecord>> RestEnrollmentRingTransport::fetchDevice(const QString& deviceId,
                                                                                       const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchDevice"), devicePath(userUid, deviceId)),
                [](const std::optional<FirestoreFields>& fields) {
                  return fields ? std::optional<DeviceEnrollmentRecord>(decodeRingDocument(*fields)) : std::nullopt;
                });
}

QFuture<RingDeviceFetch> RestEnrollmentRingTransport::fetchDeviceReporting(const QString& deviceId,
                                                                           const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchDevice"), devicePath(userUid, deviceId)),
                [deviceId](const std::optional<FirestoreFields>& fields) {
                  RingDeviceFetch fetch;
                  if (!fields) return fetch;
                  auto split = splitRingDocument(deviceId, *fields);
                  if (auto* record = std::get_if<DeviceEnrollmentRecord>(&split)) {
                    fetch.record = std::move(*record);
                  } else {
                    fetch.undecodable = std::get<UndecodableRingDevice>(std::move(split));
                  }
                  return fetch;
                });
}

QFuture<void> RestEnrollmentRingTransport::createPendingDevice(const PendingDevice& device,
                                                               const QString& userUid) const {
  FirestoreFields fields{{QStringLiteral("deviceId"), device.deviceId},
                         {QStringLiteral("pubkey"), b64(device.boxPublicKey)},
                         {QStringLiteral("signPubkey"), b64(device.signPublicKey)},
                         {QStringLiteral("model"), device.model},
                         {QStringLiteral("os"), device.os},
                         {QStringLiteral("enrolledAt"), device.enrolledAt},
                         {QStringLiteral("status"), "pending"}};
  if (const std::optional<QString> name = defaultRingDeviceName(device.model, device.os)) {
    fields.set(QStringLiteral("name"), *name);
  }
  fields.set(QStringLiteral("appKind"), ringAppKindWireText(appKind_).toString());
  return RestOps(client_).commit(label("createPendingDevice"),
                                 {FirestoreWrite::set(devicePath(userUid, device.deviceId), std::move(fields))});
}

QFuture<void> RestEnrollmentRingTransport::activateDevice(std::int64_t accountKeyVersion, const QString& deviceId,
                                                          const QString& userUid) const {
  return RestOps(client_).commit(label("activateDevice"), {activation(userUid, deviceId, accountKeyVersion)});
}

QFuture<void> RestEnrollmentRingTransport::revokeDevice(const QString& deviceId, const QString& userUid) const {
  return RestOps(client_).commit(
      label("revokeDevice"),
      {FirestoreWrite::update(devicePath(userUid, deviceId), {{QStringLiteral("status"), "revoked"}},
                              ExistsPrecondition{true})});
}

QFuture<void> RestEnrollmentRingTransport::renameDevice(const QString& deviceId, const QString& name,
                                                        const QString& userUid) const {
  return RestOps(client_).commit(label("renameDevice"),
                                 {FirestoreWrite::update(devicePath(userUid, deviceId),
                                                         {{QStringLiteral("name"), name}}, ExistsPrecondition{true})});
}

QFuture<void> RestEnrollmentRingTransport::backfillAppKind(const QString& deviceId, const QString& userUid) const {
  return RestOps(client_).commit(
      label("backfillAppKind"),
      {FirestoreWrite::update(devicePath(userUid, deviceId),
                              {{QStringLiteral("appKind"), ringAppKindWireText(appKind_).toString()}},
                              ExistsPrecondition{true})});
}

QFuture<GenesisRootBatchResult> RestEnrollmentRingTransport::writeGenesisRootBatch(const GenesisRootBatch& batch,
                                                                                   const QString& userUid) const {
  const std::vector<FirestoreWrite> writes{
      FirestoreWrite::set(userRoot(userUid) + QStringLiteral("/escrowPublicKey/") +
                              QString::number(batch.accountKeyVersion),
                          {{QStringLiteral("escrowPublicKey"), b64(batch.accountPublicKey)},
                           {QStringLiteral("accountKeyVersion"), batch.accountKeyVersion},
                           {QStringLiteral("createdAt"), batch.createdAt},
                           {QStringLiteral("signerDeviceId"), batch.deviceId},
                           {QStringLiteral("provenanceSig"), b64(batch.escrowSignature)}}),
      wrappedPrivkey(userUid, batch.deviceId, batch.accountKeyVersion, batch.sealedAccountPrivkey, batch.createdAt,
                     batch.deviceId, batch.deliverySignature),
      activation(userUid, batch.deviceId, batch.accountKeyVersion),
  };
  return thenOn(QCoreApplication::instance(), RestOps(client_).tryCommit(label("writeGenesisRootBatch"), writes),
                [](const std::optional<RestTransportFailure>& failure) {
                  if (!failure) return GenesisRootBatchResult::won;
                  return failure->kind() == FirestoreFailureKind::permissionDenied ? GenesisRootBatchResult::lost
                                                                                  : GenesisRootBatchResult::unknown;
                });
}

QFuture<void> RestEnrollmentRingTransport::writeApprovalKeys(const ApprovalKeys& keys, const QString& userUid) const {
  if (!keys.account && !keys.anchor && !keys.cabinet) {
    throw ArgumentError("documents", "writeApprovalKeys needs at least one document");
  }
  std::vector<FirestoreWrite> writes;
  if (keys.account) {
    writes.push_back(wrappedPrivkey(userUid, keys.receivingDeviceId, keys.account->accountKeyVersion,
                                    keys.account->sealed, keys.createdAt, keys.approverDeviceId,
                                    keys.account->provenanceSignature));
  }
  if (keys.anchor) {
    writes.push_back(wrappedKey(userUid, "wrapped_anchor_keys", keys.receivingDeviceId, *keys.anchor, keys.createdAt,
                                keys.approverDeviceId));
  }
  if (keys.cabinet) {
    writes.push_back(wrappedKey(userUid, "wrapped_cabinet_keys", keys.receivingDeviceId, *keys.cabinet,
                                keys.createdAt, keys.approverDeviceId));
  }
  return RestOps(client_).commit(label("writeApprovalKeys"), writes);
}

QFuture<void> RestEnrollmentRingTransport::writeAccountPrivkeyAndActivate(const AccountPrivkeyActivation& a,
                                                                          const QString& userUid) const {
  return RestOps(client_).commit(
      label("writeAccountPrivkeyAndActivate"),
      {wrappedPrivkey(userUid, a.deviceId, a.accountKeyVersion, a.sealedAccountPrivkey, a.createdAt,
                      a.approverDeviceId, a.deliverySignature),
       activation(userUid, a.deviceId, a.accountKeyVersion)});
}

QFuture<std::optional<WrappedAnchorKeyWire>> RestEnrollmentRingTransport::fetchWrappedAnchorKeyAtVersion(
    const QString& deviceId, std::int64_t keyVersion, const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchWrappedAnchorKeyAtVersion"),
                                     versionPath(userUid, "wrapped_anchor_keys", deviceId, keyVersion)),
                readWrappedKey);
}

QFuture<std::optional<WrappedCabinetKeyWire>> RestEnrollmentRingTransport::fetchWrappedCabinetKeyAtVersion(
    const QString& deviceId, std::int64_t keyVersion, const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchWrappedCabinetKeyAtVersion"),
                                     versionPath(userUid, "wrapped_cabinet_keys", deviceId, keyVersion)),
                readWrappedKey);
}

std::shared_ptr<EnrollmentRingTransport> enrollmentRingTransportFor(const FirestoreAccess& access,
                                                                    IdTokenGetter token) {
  return restTransportFor<EnrollmentRingTransport>(access, std::move(token), [](FirestoreRestClient client) {
    return std::make_shared<RestEnrollmentRingTransport>(std::move(client), kThisEditionAppKind);
  });
}

}  // namespace pv
