#include "cloud/flows/devices/lost_device_removal.h"

#include <exception>
#include <memory>
#include <utility>

#include "app/state/state_container.h"
#include "database/engine/state_error.h"

namespace pv {

QFuture<LostDeviceOutcome> removeLostDevice(StateContainer& container, bool alreadyRemoved,
                                            const QString& targetDeviceId, const QString& userUid) {
  std::shared_ptr<LostDeviceActions> actions = container.read(lostDeviceActionsProvider);
  if (actions == nullptr) {
    return QtFuture::makeExceptionalFuture<LostDeviceOutcome>(
        std::make_exception_ptr(StateError("no lost-device actions in this build")));
  }
  return runLostDeviceFlow(std::move(actions), alreadyRemoved, container.read(lostDevicePendingStoreProvider),
                           targetDeviceId, userUid);
}

}  // namespace pv
