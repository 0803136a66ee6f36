#include "import/import_overrides.h"

#include "app/state/state_container.h"
#include "documents/doctor/doctor_state.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/doctor/doctor_service.h"
#include "documents/doctor/legacy_schedules.h"
#include "documents/manager/document_manager_state.h"
#include "import/legacy/legacy_doctor_plan.h"
#include "import/legacy/repairs/repairs_services.h"
#include "import/legacy/repairs/stash_cleanup.h"
#include "import/legacy/sample_data.h"

namespace pv {

std::vector<Override> importOverrides() {
  return {Override::of(legacyPlanReaderProvider,
                       ComputedProvider<LegacyPlanReader>(QStringLiteral("legacyPlanReaderProvider"),
                                                          [](Ref&) { return LegacyPlanReader(&legacyPlanOfKeptExport); })),
          Override::of(sampleLoaderProvider, ComputedProvider<std::shared_ptr<SampleLoader>>(
                                                 QStringLiteral("sampleLoader"), [](Ref&) -> std::shared_ptr<SampleLoader> {
                                                   return std::make_shared<ImportSampleLoader>();
                                                 })),
          Override::of(importCopyReaderProvider,
                       ComputedProvider<ImportCopyReader>(QStringLiteral("importCopyReaderProvider"),
                                                          [](Ref&) { return ImportCopyReader(&importCopyIsKept); })),
          Override::of(documentManagerServicesProvider,
                       ComputedProvider<std::shared_ptr<DocumentManagerServices>>(
                           QStringLiteral("documentManagerServicesProvider"), [](Ref& ref) {
                             return repairingDocumentManagerServices(ref.watch(backupServiceProvider));
                           }))};
}

}  // namespace pv
