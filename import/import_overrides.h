// What the import puts into the state graph at start-up, for services below
// it that cannot see it. Start-up appends these to its base overrides.
#pragma once

#include <vector>

#include "app/state/state_fwd.h"

namespace pv {

// The doctor's legacy plan reader (legacyPlanOfKeptExport) and kept-copy
// reader (importCopyIsKept), the sample loader of the welcome screens
// (ImportSampleLoader) and the document manager's services with the repairs
// an open makes to an imported document.
[[nodiscard]] std::vector<Override> importOverrides();

}  // namespace pv
