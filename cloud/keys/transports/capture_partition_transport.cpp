#include "cloud/keys/transports/capture_partition_transport.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/keys/codec/partition_keys.h"
#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/future_watch.h"

namespace pv {
namespace {

namespace df = document_fields;

QString label(const char* operation) {
  return QStringLiteral("RestCapturePartitionTransport.") + QString::fromLatin1(operation);
}

QString documentPath(const QString& userUid, const QString& documentUid) {
  return QStringLiteral("sync_docs/") + userUid + QStringLiteral("/documents/") + documentUid;
}
QString recordPath(const QString& userUid, const QString& documentUid) {
  return documentPath(userUid, documentUid) + QStringLiteral("/meta/capture_partition");
}
QString escrowPath(const QString& userUid, const QString& documentUid, const QString& partitionId,
                   std::int64_t version) {
  return documentPath(userUid, documentUid) + QStringLiteral("/partitions/") + partitionId +
         QStringLiteral("/spk_escrow/") + QString::number(version);
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

// A number, truncated toward zero.
std::int64_t truncated(const FirestoreValue& value, const QString& name) {
  if (const qint64* integer = value.as<qint64>()) return *integer;
  const double* real = value.as<double>();
  if (real == nullptr || !std::isfinite(*real) || std::abs(*real) >= 9223372036854775808.0) {
    throw CloudDocumentShapeError((name + QStringLiteral(": must be a number")).toStdString());
  }
  return static_cast<std::int64_t>(std::trunc(*real));
}

// The grantee map as the grantee reader takes it: text stays text, maps stay
// objects, anything else is null, which the reader refuses as mistyped.
OrderedJson plainOf(const FirestoreValue& value) {
  if (const QString* text = value.as<QString>()) return text->toStdString();
  if (const FirestoreFields* map = value.as<FirestoreFields>()) {
    OrderedJson object = OrderedJson::object();
    for (const FirestoreField& field : *map) object[field.name.toStdString()] = plainOf(field.value);
    return object;
  }
  return nullptr;
}

// Any failure, given or raised, is the store not taking the write.
template <class Result>
QFuture<Result> writeOrLost(const FirestoreRestClient& client, const char* operation,
                            const std::vector<FirestoreWrite>& writes, Result taken, Result lost) {
  return continueOn(RestOps(client).tryCommit(label(operation), writes),
                    [taken, lost](const QFuture<std::optional<RestTransportFailure>>& ended) {
                      if (!holdsValue(ended) || ended.result().has_value()) return lost;
                      return taken;
                    });
}

}  // namespace

FirestoreFields spkEscrowToMap(const SpkEscrowWire& escrow) {
  FirestoreFields fields{{QStringLiteral("spkVersion"), escrow.spkVersion},
                         {QStringLiteral("partitionId"), escrow.partitionId},
                         {QStringLiteral("sealed"), b64(escrow.sealed)},
                         {QStringLiteral("createdAt"), escrow.createdAt},
                         {QStringLiteral("signerDeviceId"), escrow.signerDeviceId},
                         {QStringLiteral("provenanceSig"), b64(escrow.provenanceSig)}};
  if (escrow.anchorMac) fields.set(QStringLiteral("anchorMac"), b64(*escrow.anchorMac));
  if (escrow.anchorKeyVersion) fields.set(QStringLiteral("anchorKeyVersion"), *escrow.anchorKeyVersion);
  if (escrow.grantees) {
    FirestoreList grantees;
    for (const SpkEscrowGrantee& grantee : *escrow.grantees) {
      grantees.emplace_back(FirestoreFields{{QStringLiteral("granteeUid"), grantee.granteeUid},
                                            {QStringLiteral("granteeDevicePubKey"), b64(grantee.granteeDevicePubKey)},
                                            {QStringLiteral("label"), grantee.label}});
    }
    fields.set(QStringLiteral("grantees"), std::move(grantees));
  }
  return fields;
}

SpkEscrowWire spkEscrowFromMap(const FirestoreFields& fields) {
  SpkEscrowWire escrow;
  escrow.spkVersion = truncated(df::required(fields, QStringLiteral("spkVersion")), QStringLiteral("spkVersion"));
  escrow.partitionId = df::text(fields, QStringLiteral("partitionId"));
  escrow.sealed = df::base64(fields, QStringLiteral("sealed"));
  escrow.createdAt = truncated(df::required(fields, QStringLiteral("createdAt")), QStringLiteral("createdAt"));
  escrow.signerDeviceId = df::text(fields, QStringLiteral("signerDeviceId"));
  escrow.provenanceSig = df::base64(fields, QStringLiteral("provenanceSig"));
  if (const FirestoreValue* mac = fields.find(QStringLiteral("anchorMac"))) {
    escrow.anchorMac = df::base64Of(*mac, QStringLiteral("anchorMac"));
  }
  if (const FirestoreValue* version = fields.find(QStringLiteral("anchorKeyVersion"))) {
    escrow.anchorKeyVersion = truncated(*version, QStringLiteral("anchorKeyVersion"));
  }
  if (const FirestoreValue* grantees = fields.find(QStringLiteral("grantees"))) {
    const FirestoreList* list = grantees->as<FirestoreList>();
    if (list == nullptr) throw CloudDocumentShapeError("grantees: must be an array");
    escrow.grantees.emplace();
    for (const FirestoreValue& entry : *list) escrow.grantees->append(spkEscrowGranteeFromWireJson(plainOf(entry)));
  }
  return escrow;
}

CapturePartitionRecord capturePartitionRecordFromMap(const FirestoreFields& fields) {
  CapturePartitionRecord record{df::text(fields, QStringLiteral("partitionId"))};
  (void)truncated(df::required(fields, QStringLiteral("createdAt")), QStringLiteral("createdAt"));
  return record;
}

RestCapturePartitionTransport::RestCapturePartitionTransport(FirestoreRestClient client)
    : client_(std::move(client)) {}

QFuture<CapturePartitionGenesisBatchResult> RestCapturePartitionTransport::writeGenesisBatch(
    std::int64_t createdAtMillis, const QString& documentUid, const SpkEscrowWire& escrow,
    const QString& partitionId, const QString& userUid) const {
  const std::vector<FirestoreWrite> writes{
      FirestoreWrite::create(recordPath(userUid, documentUid), {{QStringLiteral("partitionId"), partitionId},
                                                                {QStringLiteral("createdAt"), createdAtMillis}}),
      FirestoreWrite::create(escrowPath(userUid, documentUid, partitionId, escrow.spkVersion), spkEscrowToMap(escrow))};
  return writeOrLost(client_, "writeGenesisBatch", writes, CapturePartitionGenesisBatchResult::won,
                     CapturePartitionGenesisBatchResult::lost);
}

QFuture<RotatedEscrowWriteResult> RestCapturePartitionTransport::writeRotatedEscrow(const QString& documentUid,
                                                                                   const SpkEscrowWire& escrow,
                                                                                   const QString& userUid) const {
  return writeOrLost(client_, "writeRotatedEscrow",
                     {FirestoreWrite::create(escrowPath(userUid, documentUid, escrow.partitionId, escrow.spkVersion),
                                             spkEscrowToMap(escrow))},
                     RotatedEscrowWriteResult::written, RotatedEscrowWriteResult::lost);
}

QFuture<std::optional<SpkEscrowWire>> RestCapturePartitionTransport::fetchSpkEscrow(const QString& documentUid,
                                                                                   const QString& partitionId,
                                                                                   const QString& userUid,
                                                                                   std::int64_t version) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchSpkEscrow"), escrowPath(userUid, documentUid, partitionId, version)),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<SpkEscrowWire> {
                  if (!fields) return std::nullopt;
                  return spkEscrowFromMap(*fields);
                });
}

QFuture<std::optional<CapturePartitionRecord>> RestCapturePartitionTransport::fetchCapturePartition(
    const QString& documentUid, const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(label("fetchCapturePartition"), recordPath(userUid, documentUid)),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<CapturePartitionRecord> {
                  if (!fields) return std::nullopt;
                  return capturePartitionRecordFromMap(*fields);
                });
}

std::shared_ptr<CapturePartitionTransport> capturePartitionTransportFor(const FirestoreAccess& access,
                                                                        IdTokenGetter token) {
  return restTransportFor<CapturePartitionTransport>(access, std::move(token), [](FirestoreRestClient client) {
    return std::make_shared<RestCapturePartitionTransport>(std::move(client));
  });
}

}  // namespace pv
