// The last card of the capture section, "Your own devices": the owner's own
// phones that joined the document's shared capture, by their markers under
// the capture partition, with the revoked ones left out. It only shows.
// UI thread only.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>

#include <utility>

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/blobs/capture_screen_state.h"
#include "cloud/keys/transports/owner_devices_transport.h"

class QVBoxLayout;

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

class OwnerDevicesSection final : public QFrame {
 public:
  // `container` must outlive the card.
  OwnerDevicesSection(StateContainer& container, CapturePartitionKey key, QWidget* parent = nullptr);

 private:
  void display(const AsyncValue<OwnerDeviceRows>& value);
  void rebuild();

  StateContainer& container_;
  CapturePartitionKey key_;
  StateSubscription rowsWatch_;
  StateSubscription datesWatch_;
  QVBoxLayout* slot_;
  QWidget* content_ = nullptr;
};

}  // namespace pv
