// The owner-device markers of a capture partition ("sync_docs/<user>/
// documents/<document>/partitions/<partition>/owner_devices/<device>") and
// the devices' wake-up push tokens ("sync_docs/<user>/devices/<device>/
// push/fcm"). This program reads the markers and deletes both kinds when a
// device leaves the account; it never creates either. Futures finish on the
// UI thread; store failures come as RestTransportFailure of
// "RestOwnerDevicesTransport.<operation>".
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

#include "cloud/store/firestore_access.h"

namespace pv {

struct OwnerDeviceMarker {
  QString deviceId;
  std::int64_t joinedAtMillis = 0;  // a fractional stored number truncated toward zero
  friend bool operator==(const OwnerDeviceMarker&, const OwnerDeviceMarker&) = default;
};

class OwnerDevicesTransport {
 public:
  virtual ~OwnerDevicesTransport() = default;

  // In the store's order. A marker of the wrong shape fails the listing with
  // CloudDocumentShapeError.
  [[nodiscard]] virtual QFuture<QList<OwnerDeviceMarker>> listOwnerDevices(const QString& documentUid,
                                                                           const QString& userUid,
                                                                           const QString& partitionId) const = 0;
  // Deleting a document that is not there is no error.
  [[nodiscard]] virtual QFuture<void> deleteOwnerDevice(const QString& deviceId, const QString& documentUid,
                                                        const QString& userUid, const QString& partitionId) const = 0;
  [[nodiscard]] virtual QFuture<void> deleteDevicePushToken(const QString& deviceId, const QString& userUid) const = 0;
};

class RestOwnerDevicesTransport final : public OwnerDevicesTransport {
 public:
  explicit RestOwnerDevicesTransport(FirestoreRestClient client);

  [[nodiscard]] QFuture<QList<OwnerDeviceMarker>> listOwnerDevices(const QString& documentUid, const QString& userUid,
                                                                   const QString& partitionId) const override;
  [[nodiscard]] QFuture<void> deleteOwnerDevice(const QString& deviceId, const QString& documentUid,
                                                const QString& userUid, const QString& partitionId) const override;
  [[nodiscard]] QFuture<void> deleteDevicePushToken(const QString& deviceId, const QString& userUid) const override;

 private:
  FirestoreRestClient client_;
};

// Throws CloudDocumentShapeError.
[[nodiscard]] OwnerDeviceMarker ownerDeviceMarkerFromMap(const FirestoreFields& fields);

[[nodiscard]] std::shared_ptr<OwnerDevicesTransport> ownerDevicesTransportFor(const FirestoreAccess& access,
                                                                              IdTokenGetter token);

}  // namespace pv
