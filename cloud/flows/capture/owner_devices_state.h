// The owner's own phones that joined a document's shared capture, as a
// state value: the partition's owner-device markers, each labelled from its
// ring record, the revoked ones left out. UI thread only.
#pragma once

#include <QList>
#include <QString>

#include <utility>

#include "app/state/state_fwd.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/keys/transports/owner_devices_transport.h"

namespace pv {

template <class T>
class FutureProvider;

using OwnerDeviceRows = QList<std::pair<QString, OwnerDeviceMarker>>;

// (label, marker) in the order the transport listed the markers; one ring
// read per marker, one after another, and any failed read fails the list.
// Dropped when nothing watches it.
extern const Family<CapturePartitionKey, FutureProvider<OwnerDeviceRows>> ownerDevicesProvider;
void refreshOwnerDevices(StateContainer& container, const CapturePartitionKey& key);

}  // namespace pv
