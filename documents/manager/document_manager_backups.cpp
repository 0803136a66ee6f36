// The document manager's backups of the open document.
#include <QtConcurrent/QtConcurrentRun>

#include "database/database.h"
#include "database/engine/connection.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_services.h"

namespace pv {

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeImport() {
  return backupSnapshot(QStringLiteral("pre-import"), false);
}

QFuture<std::optional<QString>> DocumentManager::manualSnapshot() {
  return backupSnapshot(QStringLiteral("manual"), false);
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeCatchUp(const AppDatabase* db) {
  if (db == nullptr || db != state().database.get()) return QtFuture::makeReadyFuture(std::optional<QString>());
  return backupSnapshot(QStringLiteral("pre-catch-up"), false);
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeArchive() {
  return backupSnapshot(QStringLiteral("pre-archive"), true);
}

QFuture<std::optional<QString>> DocumentManager::backupSnapshot(const QString& reason, bool serialize) {
  const DocumentSession session = state();
  const std::shared_ptr<AppDatabase> db = session.database;
  const QString path = session.path.isEmpty() ? defaultPath_ : session.path;
  const std::shared_ptr<DocumentBackupService> backups = services_->backups;
  return db->gates()
      .waitForImportStashCleanup()
      .then(&anchor_,
            [this, db, path, reason, serialize, backups](bool stillOpen) -> QFuture<std::optional<QString>> {
              if (!stillOpen) return QtFuture::makeReadyFuture(std::optional<QString>());
              // The byte copy of an encrypted document must hold every commit.
              return db
                  ->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); })
                  .then([](QFuture<void> checkpoint) {
                    try {
                      checkpoint.waitForFinished();
                    } catch (...) {
                      // A checkpoint that fails leaves the copy to the consistent path.
                    }
                  })
                  .then(&anchor_,
                        [db, path, reason, serialize, backups] {
                          return QtConcurrent::run([db, path, reason, serialize, backups] {
                            DocumentBackupService::SerializeRunner runner = [](const std::function<void()>& copy) {
                              copy();
                            };
                            if (serialize) {
                              runner = [db](const std::function<void()>& copy) {
                                db->transaction<void>([&copy](TransactionContext&) { copy(); }).waitForFinished();
                              };
                            }
                            return backups->snapshotFile(path, reason, runner);
                          });
                        })
                  .unwrap()
                  .then(&anchor_, [this](std::optional<QString> taken) {
                    if (taken) bumpBackupEpoch(container());
                    return taken;
                  });
            })
      .unwrap();
}

}  // namespace pv
