// What the import puts into the state graph at start-up, for services below
// it that cannot see it. Start-up appends these to its base overrides.
#pragma once

#include <vector>

#include "app/state/state_container.h"

namespace pv {

// The doctor's legacy plan reader: legacyPlanOfKeptExport.
[[nodiscard]] std::vector<Override> importOverrides();

}  // namespace pv
