// The services the document manager is handed in the application while the
// subsystems behind them are not built: each does the least that keeps an
// open honest, and says so. The real ones replace them in
// defaultDocumentManagerServices(). Their futures finish on the document's
// worker thread, or are finished when returned.
#pragma once

#include <memory>

#include "database/engine/import_stash_scrub.h"
#include "documents/backups/backup_service.h"
#include "documents/manager/manager_services.h"

namespace pv {

// Without the legacy import (start-up installs its own through
// importOverrides()): there is no stash to scrub.
class NoImportStashScrub final : public ImportStashScrub {
 public:
  void cleanBeforePreMigrationBackup(const QString&, const DocumentKey*) override {}
};

// Without the legacy import: no document holds a stash.
class NoImportStashProbe final : public ImportStashProbe {
 public:
  [[nodiscard]] QFuture<StashProbe> probe(const QString&, const std::optional<QByteArray>&) override;
};

// The binding kept in the document's settings; the keychain side of the
// cloud binding is not built, so clearing the file side does nothing.
class SettingsDocumentRegistry final : public DocumentRegistry {
 public:
  [[nodiscard]] QFuture<std::optional<QString>> readLocalDocumentUid(AppDatabase& db) override;
  [[nodiscard]] QFuture<void> clearLocalDocumentUid(AppDatabase& db) override;
  [[nodiscard]] QFuture<void> clearFileSide(AppDatabase& db, const QString& documentUid) override;
};

// The services of the application: the system clock and calendar, the given
// backups, the interim services above and the steps around an open.
[[nodiscard]] std::shared_ptr<DocumentManagerServices> defaultDocumentManagerServices(
    std::shared_ptr<DocumentBackupService> backups);

}  // namespace pv
