#include "import/import_overrides.h"

#include "documents/doctor/doctor_state.h"
#include "documents/doctor/legacy_schedules.h"
#include "import/legacy/legacy_doctor_plan.h"
#include "import/legacy/sample_data.h"

namespace pv {

std::vector<Override> importOverrides() {
  return {Override::of(legacyPlanReaderProvider,
                       ComputedProvider<LegacyPlanReader>(QStringLiteral("legacyPlanReaderProvider"),
                                                          [](Ref&) { return LegacyPlanReader(&legacyPlanOfKeptExport); })),
          Override::of(sampleLoaderProvider, ComputedProvider<std::shared_ptr<SampleLoader>>(
                                                 QStringLiteral("sampleLoader"), [](Ref&) -> std::shared_ptr<SampleLoader> {
                                                   return std::make_shared<ImportSampleLoader>();
                                                 }))};
}

}  // namespace pv
