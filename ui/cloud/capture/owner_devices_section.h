// The last card of the capture section, "Your own devices": the owner's own
// phones that joined the document's shared capture, by their markers under
// the capture partition, with the revoked ones left out. It only shows.
// UI thread only.
#pragma once

#include <QList>
#include <QString>

#include <utility>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/keys/transports/owner_devices_transport.h"
#include "ui/cloud/capture/capture_card_parts.h"

namespace pv {

template <class T>
class FutureProvider;

using OwnerDeviceRows = QList<std::pair<QString, OwnerDeviceMarker>>;

// (label, marker) in the order the transport listed the markers; one ring
// read per marker, one after another, and any failed read fails the list.
// Dropped when nothing watches it.
extern const Family<CapturePartitionKey, FutureProvider<OwnerDeviceRows>> ownerDevicesProvider;
void refreshOwnerDevices(StateContainer& container, const CapturePartitionKey& key);

// "Couldn't list your own devices. Try again."
[[nodiscard]] QString ownerDevicesFailureCopy();

// Built once; apply() brings it up to date from the rows and the date format.
class OwnerDevicesSection final : public CaptureRefreshCard {
 public:
  // `container` must outlive the card.
  OwnerDevicesSection(StateContainer& container, CapturePartitionKey key, QWidget* parent = nullptr);

 private:
  void apply();

  StateContainer& container_;
  CapturePartitionKey key_;
  StateSubscription rowsWatch_;
  StateSubscription datesWatch_;
  ShapeSlot slot_;
};

}  // namespace pv
