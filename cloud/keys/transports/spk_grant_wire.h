// The wire of the partition key grant functions and documents: the JSON
// bodies "SpkGrantCreate" and "SpkGrantRevoke" take, keys in their fixed
// order, and the grant document of one capture device as the store holds
// it. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <set>

#include "cloud/keys/transports/spk_grant_transport.h"
#include "cloud/store/firestore_values.h"

namespace pv {

// Where a grant body stands: the owner's document partition and the slot.
struct SpkGrantAddress {
  QString ownerUid;
  QString documentUid;
  QString partitionId;
};

// One grant body as compact JSON text; "deviceName", "approvalMac" and
// "anchorKeyVersion" only where there is one.
[[nodiscard]] QByteArray spkGrantCreateBody(const SpkGrantAddress& address, const QString& granteeUid,
                                            const QString& captureDeviceId, const SpkGrant& grant,
                                            const std::optional<QString>& deviceName);
// All six keys, empty lists included; the sets in their sorted order.
[[nodiscard]] QByteArray spkGrantRevokeBody(const SpkGrantAddress& address, const QList<SpkGrantReissueEntry>& reissued,
                                            const std::set<QString>& revokeAccountUids,
                                            const std::set<SpkGrantDeviceRef>& revokeDevices);

// The entry of a device document. Throws CloudDocumentShapeError for a
// missing or mistyped required field, an optional one of the wrong type and
// a grant type other than "owner" and "capturer".
[[nodiscard]] SpkGrantEntry spkGrantEntryFromFields(const QString& granteeUid, const QString& captureDeviceId,
                                                    const FirestoreFields& fields);

}  // namespace pv
