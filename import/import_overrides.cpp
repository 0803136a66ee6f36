#include "import/import_overrides.h"

#include "documents/doctor/doctor_state.h"
#include "documents/doctor/legacy_schedules.h"
#include "import/legacy/legacy_doctor_plan.h"

namespace pv {

std::vector<Override> importOverrides() {
  return {Override::of(legacyPlanReaderProvider,
                       ComputedProvider<LegacyPlanReader>(QStringLiteral("legacyPlanReaderProvider"),
                                                          [](Ref&) { return LegacyPlanReader(&legacyPlanOfKeptExport); }))};
}

}  // namespace pv
