// What onboarding reaches outside the shell: the sample loader and the
// import screen (app/state/onboarding_services.h), and the clock of the
// marker's bounded write, a state value that tests replace.
#pragma once

#include <memory>

#include "app/state/onboarding_services.h"
#include "app/state/state_fwd.h"

namespace pv {

class Clock;

// The system clock.
extern const ComputedProvider<std::shared_ptr<Clock>> onboardingClockProvider;

}  // namespace pv
