// The state graph's values of document protection: the protection service
// over the keychain, the reconciler the shell watches (it has the document
// manager reconcile the open document's protection each time another
// document opens or a user signs in) and whether another device of the
// signed-in user protects the open document. Declarations only.
#pragma once

#include <vector>

#include "app/state/event_stream.h"
#include "app/state/state_fwd.h"

namespace pv {

// False while nobody is signed in, no document is open or this device's
// enrolment id cannot be obtained; loading while the id is awaited; then
// every answer of watchProtectedOnAnotherDevice for this device. Dropped
// when nothing listens.
extern const EventStreamProvider<bool> protectedOnAnotherDeviceProvider;

// documentProtectionServiceProvider as the DocumentProtectionService over
// the shared keychain store, and documentProtectionReconcilerProvider as the
// reconciler above, for start-up.
[[nodiscard]] std::vector<Override> documentProtectionOverrides();

}  // namespace pv
