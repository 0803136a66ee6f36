// The document manager's backups of the open document and its restore.
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "database/engine/document_key.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/backups_state.h"
#include "documents/backups/document_backups.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/wiped_key.h"

namespace pv {

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeImport() {
  return backupSnapshot(QStringLiteral("pre-import"), true);
}

QFuture<std::optional<QString>> DocumentManager::manualSnapshot() {
  return backupSnapshot(QStringLiteral("manual"), true);
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeCatchUp(const AppDatabase* db) {
  if (db == nullptr || db != state().database.get()) return QtFuture::makeReadyFuture(std::optional<QString>());
  return backupSnapshot(QStringLiteral("pre-catch-up"), true);
}

QFuture<std::optional<QString>> DocumentManager::snapshotBeforeArchive() {
  return backupSnapshot(QStringLiteral("pre-archive"), true);
}

QFuture<void> DocumentManager::restoreFromBackup(const QString& backupPath) {
  return inOpenQueue([this, backupPath] { return restoreImpl(backupPath); });
}

// The backup is judged first, under the key it would be opened with: a
// backup with a key sidecar must open with the open document's key (the
// restored file is opened again with it), one without must be a sound plain
// database. Then the document's own backup, and only then the document is
// closed and replaced.
QFuture<void> DocumentManager::restoreImpl(const QString& backupPath) {
  const DocumentSession session = state();
  const std::shared_ptr<AppDatabase> db = session.database;
  const bool defaultDocument = session.path.isEmpty();
  const QString path = defaultDocument ? defaultPath_ : session.path;
  const std::shared_ptr<const WipedKey> key = activeKey_;
  const std::shared_ptr<DocumentBackupService> backups = services_->backups;
  QFuture<bool> judged = QtConcurrent::run([backups, backupPath, key] {
    try {
      if (!QFileInfo::exists(DocumentBackupService::sidecarPath(backupPath))) {
        return backups->isSoundDocument(backupPath, nullptr);
      }
      if (!key) return false;
      const std::shared_ptr<const DocumentKey> documentKey = DocumentKey::fromRaw(key->bytes());
      return backups->isSoundDocument(backupPath, documentKey.get());
    } catch (...) {
      return false;
    }
  });
  QFuture<std::optional<QString>> ownBackup = thenOn(&anchor_, std::move(judged), [this, backupPath](bool sound) {
    if (!sound) throw BackupRestoreRefusedException(backupPath);
    return backupSnapshot(QStringLiteral("pre-restore"), true);
  });
  return thenOn(
      &anchor_, std::move(ownBackup),
      [this, db, path, key, backupPath, backups,
       defaultDocument](const std::optional<QString>& taken) -> QFuture<void> {
        if (db->isClosed()) return QtFuture::makeReadyFuture();
        if (!taken) throw PreRestoreBackupFailedException(path);
        stepReached("pre-restore backup taken");
        // The placeholder's database is never prepared: nothing waits
        // for a clean-up on it.
        std::shared_ptr<AppDatabase> placeholder = makeDatabase(defaultPath_, nullptr);
        prepareDatabaseObject(placeholder);
        placeholder->gates().importStashCleanupFinished();
        QFuture<void> closed =
            activate(DocumentSession{placeholder, QString(), true, QString::fromLatin1(kDefaultName)}, nullptr);
        QFuture<std::exception_ptr> restored = thenOn(&anchor_, std::move(closed), [this, backups, backupPath, path] {
          stepReached("document closed");
          return QtConcurrent::run([backups, backupPath, path] {
            // A thrown error must reach the caller as itself.
            try {
              backups->restore(backupPath, path);
            } catch (...) {
              return std::current_exception();
            }
            return std::exception_ptr();
          });
        });
        QFuture<void> reopened =
            thenOn(&anchor_, std::move(restored), [this, path, key, defaultDocument](const std::exception_ptr& error) {
              if (error) std::rethrow_exception(error);
              return reopenRestored(path, key, defaultDocument);
            });
        return thenOn(&anchor_, std::move(reopened), [this] {
          stepReached("document reopened");
          const DocumentSession now = state();
          return services_->openSteps->runAuditNotice(now.database,
                                                      stepsHost(now.path.isEmpty() ? defaultPath_ : now.path));
        });
      });
}

QFuture<std::optional<QString>> DocumentManager::backupSnapshot(const QString& reason, bool serialize) {
  const DocumentSession session = state();
  const std::shared_ptr<AppDatabase> db = session.database;
  const QString path = session.path.isEmpty() ? defaultPath_ : session.path;
  const std::shared_ptr<DocumentBackupService> backups = services_->backups;
  return thenOn(
      &anchor_, db->gates().waitForImportStashCleanup(),
      [this, db, path, reason, serialize, backups](bool stillOpen) -> QFuture<std::optional<QString>> {
        if (!stillOpen) return QtFuture::makeReadyFuture(std::optional<QString>());
        // The byte copy of an encrypted document must hold every commit.
        QFuture<void> checkpoint =
            db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
        // A checkpoint that fails leaves the copy to the consistent path.
        QFuture<std::optional<QString>> copied =
            continueOn(&anchor_, std::move(checkpoint), [db, path, reason, serialize, backups](const QFuture<void>&) {
              return QtConcurrent::run([db, path, reason, serialize, backups] {
                DocumentBackupService::SerializeRunner runner = [](const std::function<void()>& copy) { copy(); };
                if (serialize) {
                  runner = [db](const std::function<void()>& copy) {
                    db->transaction<void>([&copy](TransactionContext&) { copy(); }).waitForFinished();
                  };
                }
                return backups->snapshotFile(path, reason, runner);
              });
            });
        return thenOn(&anchor_, std::move(copied), [this](const std::optional<QString>& taken) {
          if (taken) bumpBackupEpoch(container());
          return taken;
        });
      });
}

}  // namespace pv
