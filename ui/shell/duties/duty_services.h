// The services of sign-in and sync that the shell's duties call: whether
// the open document is protected on another device, and the lost-device
// removals the shell resumes (cloud/keys/services/lost_device_flow.h). The
// bank-feed drain they run is import/feeds/aggregator/plaid_inbox_drain.h's.
// UI thread only; the services' futures may finish on any thread.
#pragma once

#include "app/state/async_value.h"
#include "app/state/state_fwd.h"
#include "cloud/keys/services/lost_device_flow.h"

namespace pv {

// Whether the open document is protected on another device of the signed-in
// user (protectedOnAnotherDeviceProvider); false while nobody is signed in.
extern const ComputedProvider<AsyncValue<bool>> otherDeviceProtectedProvider;

}  // namespace pv
