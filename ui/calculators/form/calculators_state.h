// The calculators' values of the app-wide state graph: the one store of
// their inputs, in the application-support directory, and the clock their
// save timers and "today" come from (the system clock, replaced in tests).
#pragma once

#include <memory>

#include "app/state/state_fwd.h"

namespace pv {

class CalculatorsStore;
class Clock;

extern const ComputedProvider<std::shared_ptr<CalculatorsStore>> calculatorsStoreProvider;
extern const ComputedProvider<std::shared_ptr<Clock>> calculatorsClockProvider;

}  // namespace pv
