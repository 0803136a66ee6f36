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
#include "cloud/flows/capture/owner_devices_state.h"
#include "ui/cloud/capture/capture_card_parts.h"

namespace pv {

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
