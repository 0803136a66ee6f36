// The lost-device flow that the lost-device progress dialog starts, over
// the application's state: its actions and its store of what is left for
// the next sign-in. The removal of a device the user still has is
// runOwnerDeviceRemoval (cloud/blobs/owner_device_removal_run.h). UI thread
// only.
#pragma once

#include <QFuture>
#include <QString>

#include "app/state/state_fwd.h"
#include "cloud/keys/services/lost_device_flow.h"

namespace pv {

// `alreadyRemoved`: an earlier run completed the removal, so only the
// sign-out everywhere is tried again. Fails with StateError in a build
// without lost-device actions.
[[nodiscard]] QFuture<LostDeviceOutcome> removeLostDevice(StateContainer& container, bool alreadyRemoved,
                                                          const QString& targetDeviceId, const QString& userUid);

}  // namespace pv
