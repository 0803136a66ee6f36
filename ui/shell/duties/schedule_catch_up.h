// The schedule catch-up as the shell reaches it: a state value giving the
// runner, which tests replace. The runner and its values live with the
// schedules (schedule/schedule_catch_up.h).
#pragma once

#include <memory>

#include "app/state/state_fwd.h"
#include "schedule/schedule_catch_up.h"

namespace pv {

// The application's catch-up: ScheduleCatchUpRunner.
extern const ComputedProvider<std::shared_ptr<ScheduleCatchUp>> scheduleCatchUpProvider;

}  // namespace pv
