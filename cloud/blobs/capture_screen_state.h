// The state values the capture screens and the other cloud flows share: the
// device key store, the capture transports (rebuilt when the cloud access
// changes) and, per document, the partition record, its pending rotation,
// its join invite and join requests and its capture-device card. The
// per-document values are dropped when nothing watches them, so a screen
// shown again computes them anew; refreshing one has whoever watches that
// key compute it again. Also the assembly of a genesis service from these
// values, the capture-device list read, and the start of a partition as a
// value a test may replace. UI thread only.
#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/blobs/capture_partition_genesis.h"
#include "cloud/blobs/capture_partition_key_store.h"
#include "cloud/blobs/capturer_card.h"
#include "cloud/keys/transports/capture_partition_transport.h"
#include "cloud/keys/transports/join_invite_transport.h"

namespace pv {

template <class T>
class FutureProvider;

class DeviceKeyStore;
class OwnerDevicesTransport;
class PartitionRecordsTransport;
class Sodium;
class SpkGrantTransport;

struct CaptureDocumentKey {
  QString documentUid;
  QString ownerUid;
  friend bool operator==(const CaptureDocumentKey&, const CaptureDocumentKey&) = default;
};
struct CapturePartitionKey {
  QString documentUid;
  QString ownerUid;
  QString partitionId;
  friend bool operator==(const CapturePartitionKey&, const CapturePartitionKey&) = default;
};
// The key as a family's text: length-prefixed parts, so that no two keys
// of different texts read the same.
[[nodiscard]] QString capturePartitionKeyText(const CapturePartitionKey& key);

// What the capture-device list shows; the message goes with an unavailable
// or diagnosed card only.
struct CapturerCardData {
  CapturerCard card;
  std::optional<QString> message;
};

extern const ComputedProvider<std::shared_ptr<const DeviceKeyStore>> deviceKeyStoreProvider;
extern const ComputedProvider<std::shared_ptr<const CapturePartitionTransport>> capturePartitionTransportProvider;
// Once libsodium has loaded: the invites' ids are drawn from it.
extern const FutureProvider<std::shared_ptr<const JoinInviteTransport>> joinInviteTransportProvider;
extern const ComputedProvider<std::shared_ptr<const OwnerDevicesTransport>> ownerDevicesTransportProvider;
extern const ComputedProvider<std::shared_ptr<const PartitionRecordsTransport>> partitionRecordsTransportProvider;
// The cloud-function transport; its build throws ArgumentError when this
// build names no usable functions address.
extern const ComputedProvider<std::shared_ptr<const SpkGrantTransport>> spkGrantTransportProvider;

// A replacement of the capture-device list read, given (user uid, document
// uid, device id); none: the genesis service's adopt-and-read.
using CapturerListReadOverride =
    std::function<QFuture<CapturerListRead>(const QString& userUid, const QString& documentUid, const QString& deviceId)>;
extern const ComputedProvider<CapturerListReadOverride> capturerListReadOverrideProvider;

extern const Family<CaptureDocumentKey, FutureProvider<std::optional<CapturePartitionRecord>>>
    capturePartitionRecordProvider;
// Null when there is none. Shared, as the card data below: each computation
// is news to the watchers.
extern const Family<CapturePartitionKey, FutureProvider<std::shared_ptr<const PendingCaptureRotation>>>
    pendingCaptureRotationProvider;
// Each computation mints a new invite, deleting the partition's earlier ones.
extern const Family<CapturePartitionKey, FutureProvider<QString>> joinInviteProvider;
extern const Family<CapturePartitionKey, FutureProvider<QList<JoinRequestEntry>>> pendingJoinRequestsProvider;
extern const Family<CapturePartitionKey, FutureProvider<std::shared_ptr<const CapturerCardData>>>
    activeCapturersProvider;

void refreshCapturePartitionRecord(StateContainer& container, const CaptureDocumentKey& key);
void refreshPendingCaptureRotation(StateContainer& container, const CapturePartitionKey& key);
void refreshJoinInvite(StateContainer& container, const CapturePartitionKey& key);
void refreshPendingJoinRequests(StateContainer& container, const CapturePartitionKey& key);
void refreshActiveCapturers(StateContainer& container, const CapturePartitionKey& key);

// A genesis service over the open document and the values above, read
// without watching them; none of the service's own defaults is used.
// Throws StateError while no document is open.
[[nodiscard]] std::shared_ptr<const CloudCapturePartitionGenesisService> captureGenesisServiceFor(
    std::shared_ptr<const Sodium> sodium, StateContainer& reader);
[[nodiscard]] std::shared_ptr<const CloudCapturePartitionGenesisService> captureGenesisServiceFor(
    std::shared_ptr<const Sodium> sodium, Ref& reader);

// The override's read when one is installed, else the service's.
[[nodiscard]] QFuture<CapturerListRead> readCapturerList(const CapturerListReadOverride& replacement,
                                                         const CloudCapturePartitionGenesisService& genesis,
                                                         const QString& deviceId, const QString& documentUid,
                                                         const QString& ownerUid);

// The start of a document's partition for (document uid, owner uid): waits
// for libsodium and this device's id, then runs a fresh genesis service's
// start with them.
using CapturePartitionStart = std::function<QFuture<CapturePartitionStartResult>(
    StateContainer& container, const QString& documentUid, const QString& ownerUid)>;
extern const ComputedProvider<CapturePartitionStart> capturePartitionStartProvider;

}  // namespace pv
