#include "import/legacy/repairs/repairs_services.h"

#include "documents/manager/interim_services.h"
#include "documents/post_open/post_open_steps.h"
#include "import/legacy/repairs/data_source_correction.h"
#include "import/legacy/repairs/split_sign_correction.h"
#include "import/legacy/repairs/stash_cleanup.h"

namespace pv {

ImportCorrectionFactories importCorrectionFactories(std::shared_ptr<RawImportStashScrub> scrub) {
  return ImportCorrectionFactories{
      [](AppDatabase& db) -> std::unique_ptr<StashScrub> { return std::make_unique<DatabaseStashScrub>(db); },
      [](AppDatabase& db, CorrectionBackup backup) -> std::unique_ptr<SplitSignCorrection> {
        return std::make_unique<LegacySplitSignCorrection>(db, std::move(backup));
      },
      [](AppDatabase& db, CorrectionBackup backup) -> std::unique_ptr<DataSourceCorrection> {
        return std::make_unique<LegacyDataSourceCorrection>(db, std::move(backup));
      },
      [scrub = std::move(scrub)] { return scrub->takePreMigrationCleanupFailures(); }};
}

std::shared_ptr<DocumentManagerServices> repairingDocumentManagerServices(std::shared_ptr<DocumentBackupService> backups) {
  std::shared_ptr<DocumentManagerServices> services = defaultDocumentManagerServices(backups);
  auto scrub = std::make_shared<RawImportStashScrub>();
  services->importStashScrub = scrub;
  services->stashProbe = std::make_shared<FileImportStashProbe>();
  services->openSteps = std::make_shared<PostOpenSteps>(services->backups, importCorrectionFactories(scrub));
  return services;
}

}  // namespace pv
