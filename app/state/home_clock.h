// The clock of the home dashboard and of what counts from "now" with it:
// the budget figures' current window, the month dialog's today. The system
// clock unless overridden. UI thread only.
#pragma once

#include <memory>

#include "app/state/state_container.h"

namespace pv {

class Clock;

extern const ComputedProvider<std::shared_ptr<Clock>> homeClockProvider;

}  // namespace pv
