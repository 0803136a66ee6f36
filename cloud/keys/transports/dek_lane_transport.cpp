#include "cloud/keys/transports/dek_lane_transport.h"

#include <QCoreApplication>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/future_watch.h"

namespace pv {
namespace {

namespace df = document_fields;

QString lanePath(const QString& userUid, const QString& documentUid, const QString& deviceId,
                 std::int64_t dekVersion, const QString& approverDeviceId) {
  return QStringLiteral("sync_docs/") + userUid + QStringLiteral("/documents/") + documentUid +
         QStringLiteral("/wrapped_deks/") + deviceId + QStringLiteral("/versions/") + QString::number(dekVersion) +
         QStringLiteral("/from/") + approverDeviceId;
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

}  // namespace

DocumentDekLaneWire documentDekLaneFromMap(const FirestoreFields& fields) {
  DocumentDekLaneWire wire;
  wire.v = df::integer(fields, QStringLiteral("v"));
  (void)df::text(fields, QStringLiteral("documentUid"));
  (void)df::integer(fields, QStringLiteral("dekVersion"));
  wire.sealedDek = df::base64(fields, QStringLiteral("sealedDek"));
  const FirestoreValue& createdAt = df::required(fields, QStringLiteral("createdAt"));
  if (createdAt.as<qint64>() == nullptr && createdAt.as<double>() == nullptr) {
    throw CloudDocumentShapeError("createdAt: must be a number");
  }
  wire.approverDeviceId = df::text(fields, QStringLiteral("approverDeviceId"));
  wire.provenanceSig = df::base64(fields, QStringLiteral("provenanceSig"));
  return wire;
}

RestDocumentDekLaneTransport::RestDocumentDekLaneTransport(FirestoreRestClient client) : client_(std::move(client)) {}

QFuture<void> RestDocumentDekLaneTransport::writeDekLane(const DocumentDekLane& lane, const QString& userUid) const {
  return RestOps(client_).commit(
      QStringLiteral("RestDocumentDekLaneTransport.writeDekLane"),
      {FirestoreWrite::set(lanePath(userUid, lane.documentUid, lane.deviceId, lane.dekVersion, lane.approverDeviceId),
                           {{QStringLiteral("deviceId"), lane.deviceId},
                            {QStringLiteral("documentUid"), lane.documentUid},
                            {QStringLiteral("dekVersion"), lane.dekVersion},
                            {QStringLiteral("v"), lane.wrapVersion},
                            {QStringLiteral("sealedDek"), b64(lane.sealedDek)},
                            {QStringLiteral("createdAt"), lane.createdAtMillis},
                            {QStringLiteral("approverDeviceId"), lane.approverDeviceId},
                            {QStringLiteral("provenanceSig"), b64(lane.provenanceSig)}})});
}

QFuture<std::optional<DocumentDekLaneWire>> RestDocumentDekLaneTransport::fetchDekLane(
    const QString& approverDeviceId, std::int64_t dekVersion, const QString& documentUid, const QString& deviceId,
    const QString& userUid) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).get(QStringLiteral("RestDocumentDekLaneTransport.fetchDekLane"),
                                     lanePath(userUid, documentUid, deviceId, dekVersion, approverDeviceId)),
                [](const std::optional<FirestoreFields>& fields) -> std::optional<DocumentDekLaneWire> {
                  if (!fields) return std::nullopt;
                  return documentDekLaneFromMap(*fields);
                });
}

std::shared_ptr<DocumentDekLaneTransport> documentDekLaneTransportFor(const FirestoreAccess& access,
                                                                      IdTokenGetter token) {
  return restTransportFor<DocumentDekLaneTransport>(access, std::move(token), [](FirestoreRestClient client) {
    return std::make_shared<RestDocumentDekLaneTransport>(std::move(client));
  });
}

}  // namespace pv
