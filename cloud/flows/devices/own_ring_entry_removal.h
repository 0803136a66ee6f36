// Before this computer's cloud setup is reset, its own entry in the
// account's device ring is revoked, so the ring keeps no device whose keys
// the reset destroys. UI thread only.
#pragma once

#include <QFuture>
#include <QString>

#include "app/state/state_fwd.h"

namespace pv {

// Revokes the ring entry of this device's enrolment id for the user when the
// ring holds one that is not revoked yet; finishes with whether it did.
// Fails as the ring's reads and writes fail.
[[nodiscard]] QFuture<bool> revokeOwnRingEntry(StateContainer& container, const QString& userUid);

}  // namespace pv
