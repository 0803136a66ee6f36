// The clock of the sign-in screens' limits and delays: the breach check's
// time-out and the confirmation link's resend delay. The system clock
// unless a test puts another in its place. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class Clock;

extern const ComputedProvider<std::shared_ptr<Clock>> signInClockProvider;

}  // namespace pv
