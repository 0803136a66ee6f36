// What the sync engine puts into the state graph at start-up, for services
// below it that cannot see it. Start-up appends these to its base overrides.
#pragma once

#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

// The doctor's sync record wire: the push's own row reader and measure.
[[nodiscard]] std::vector<Override> syncOverrides();

}  // namespace pv
