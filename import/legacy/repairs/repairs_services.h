// The repairs an open makes to an imported document, as the document
// manager's services: the stash clean-up before a pre-migration backup (with
// the failures it keeps), the probe before an open and the steps after it.
#pragma once

#include <memory>

#include "documents/manager/manager_services.h"
#include "documents/post_open/import_corrections.h"

namespace pv {

class DocumentBackupService;
class RawImportStashScrub;

// The import's scrub and corrections; the pre-migration failures are taken
// from `scrub`.
[[nodiscard]] ImportCorrectionFactories importCorrectionFactories(std::shared_ptr<RawImportStashScrub> scrub);

// defaultDocumentManagerServices with the import's scrub, probe and steps.
[[nodiscard]] std::shared_ptr<DocumentManagerServices> repairingDocumentManagerServices(
    std::shared_ptr<DocumentBackupService> backups);

}  // namespace pv
