// The removal of one of the account's own devices, assembled from the
// app's state values for one run, and the app's actions of the lost-device
// flow over it. UI thread; futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/lost_device_flow.h"

namespace pv {

// Waits for libsodium, the manifest service and this device's id, then
// builds a removal orchestrator over the open document and the capture,
// key-store and ring values, and removes `targetDeviceId`. Gives none,
// before anything is built, once `isActive` says no after one of the waits.
// Fails with StateError while no document is open or once `reader` has
// gone; a run that reached the orchestrator goes on to its end.
[[nodiscard]] QFuture<std::optional<OwnerDeviceRemovalResult>> runOwnerDeviceRemoval(
    StateContainer& reader, const QString& targetDeviceId, const QString& userUid,
    std::function<bool()> isActive = {});

// The actions over the app's state: the removal above, the
// sign-out-everywhere transport's call and the sign-in actions' sign-out.
class AppLostDeviceActions final : public LostDeviceActions {
 public:
  // `reader` must be the container that holds this value.
  explicit AppLostDeviceActions(StateContainer& reader);

  // Refused "the removal did not run" when no run took place.
  [[nodiscard]] QFuture<OwnerDeviceRemovalResult> removeDevice(const QString& deviceId,
                                                               const QString& userUid) override;
  [[nodiscard]] QFuture<void> signOutEverywhere() override;
  [[nodiscard]] QFuture<void> signOutHere() override;

 private:
  StateContainer& reader_;
  std::weak_ptr<const void> lifetime_;
};

// lostDeviceActionsProvider as an AppLostDeviceActions over the container
// that holds it, for start-up.
[[nodiscard]] Override appLostDeviceActionsOverride();

}  // namespace pv
