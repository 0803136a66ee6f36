// The clock the home dashboard, the budget figures and the Reports section
// read the current moment from: the system clock, replaced by a fake one in
// tests. Readers take today's local date from it once per computation. UI thread.
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class Clock;

extern const ComputedProvider<std::shared_ptr<Clock>> homeClockProvider;

}  // namespace pv
