// The steps the document manager runs around an open: the reports of the
// corrections made before the document became the session, the background
// chain after it did (the imported-stash scrub, the postponed daily backup,
// the split-sign and the data-source corrections, in that order) and the
// audit a migration asked for. Nothing here fails an open except reading or
// clearing the pending audit; every other error is swallowed, and what went
// wrong reaches the crash reporter as an anomaly. UI thread only; its
// futures finish on the application's thread.
#pragma once

#include <memory>

#include "documents/manager/manager_services.h"
#include "documents/post_open/import_corrections.h"

namespace pv {

class DocumentBackupService;

class PostOpenSteps final : public DocumentOpenSteps {
 public:
  // `backups` takes the chain's backups.
  explicit PostOpenSteps(std::shared_ptr<DocumentBackupService> backups,
                         ImportCorrectionFactories factories = defaultImportCorrectionFactories());

  [[nodiscard]] QFuture<void> reportOpenCorrections(AppDatabase& db, const OpenStepsHost& host) override;
  void scrubImportedStash(const std::shared_ptr<AppDatabase>& db, const OpenStepsHost& host,
                          const std::optional<QString>& postponedBackupPath) override;
  [[nodiscard]] bool cleanBeforeDatesBackup(AppDatabase& db, const OpenStepsHost& host) override;
  [[nodiscard]] QFuture<void> checkPendingAudit(const std::shared_ptr<AppDatabase>& db,
                                                const OpenStepsHost& host) override;
  [[nodiscard]] QFuture<void> runAuditNotice(const std::shared_ptr<AppDatabase>& db,
                                             const OpenStepsHost& host) override;

 private:
  std::shared_ptr<DocumentBackupService> backups_;
  std::shared_ptr<const ImportCorrectionFactories> factories_;
};

}  // namespace pv
