#include "cloud/keys/transports/owner_devices_transport.h"

#include <QCoreApplication>

#include <cmath>
#include <vector>

#include "cloud/keys/transports/document_fields.h"
#include "cloud/keys/transports/transport_selection.h"
#include "cloud/store/rest_ops.h"
#include "core/future_watch.h"

namespace pv {
namespace {

namespace df = document_fields;

QString label(const char* operation) {
  return QStringLiteral("RestOwnerDevicesTransport.") + QString::fromLatin1(operation);
}

QString partitionPath(const QString& userUid, const QString& documentUid, const QString& partitionId) {
  return QStringLiteral("sync_docs/") + userUid + QStringLiteral("/documents/") + documentUid +
         QStringLiteral("/partitions/") + partitionId;
}

}  // namespace

OwnerDeviceMarker ownerDeviceMarkerFromMap(const FirestoreFields& fields) {
  OwnerDeviceMarker marker;
  marker.deviceId = df::text(fields, QStringLiteral("deviceId"));
  const FirestoreValue& joined = df::required(fields, QStringLiteral("joinedAtMillis"));
  if (const qint64* integer = joined.as<qint64>()) {
    marker.joinedAtMillis = *integer;
  } else if (const double* real = joined.as<double>();
             real != nullptr && std::isfinite(*real) && std::abs(*real) < 9223372036854775808.0) {
    marker.joinedAtMillis = static_cast<std::int64_t>(std::trunc(*real));
  } else {
    throw CloudDocumentShapeError("joinedAtMillis: must be a number");
  }
  return marker;
}

RestOwnerDevicesTransport::RestOwnerDevicesTransport(FirestoreRestClient client) : client_(std::move(client)) {}

QFuture<QList<OwnerDeviceMarker>> RestOwnerDevicesTransport::listOwnerDevices(const QString& documentUid,
                                                                             const QString& userUid,
                                                                             const QString& partitionId) const {
  return thenOn(QCoreApplication::instance(),
                RestOps(client_).query(label("listOwnerDevices"), QStringLiteral("owner_devices"),
                                       partitionPath(userUid, documentUid, partitionId)),
                [](const std::vector<FirestoreQueryDocument>& documents) {
                  QList<OwnerDeviceMarker> markers;
                  for (const FirestoreQueryDocument& document : documents) {
                    markers.append(ownerDeviceMarkerFromMap(document.fields));
                  }
                  return markers;
                });
}

QFuture<void> RestOwnerDevicesTransport::deleteOwnerDevice(const QString& deviceId, const QString& documentUid,
                                                           const QString& userUid, const QString& partitionId) const {
  return RestOps(client_).commit(label("deleteOwnerDevice"),
                                 {FirestoreWrite::remove(partitionPath(userUid, documentUid, partitionId) +
                                                         QStringLiteral("/owner_devices/") + deviceId)});
}

QFuture<void> RestOwnerDevicesTransport::deleteDevicePushToken(const QString& deviceId, const QString& userUid) const {
  return RestOps(client_).commit(label("deleteDevicePushToken"),
                                 {FirestoreWrite::remove(QStringLiteral("sync_docs/") + userUid +
                                                         QStringLiteral("/devices/") + deviceId +
                                                         QStringLiteral("/push/fcm"))});
}

std::shared_ptr<OwnerDevicesTransport> ownerDevicesTransportFor(const FirestoreAccess& access, IdTokenGetter token) {
  return restTransportFor<OwnerDevicesTransport>(access, std::move(token), [](FirestoreRestClient client) {
    return std::make_shared<RestOwnerDevicesTransport>(std::move(client));
  });
}

}  // namespace pv
