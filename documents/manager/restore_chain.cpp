#include "documents/manager/restore_chain.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "app/state/document_session.h"
#include "core/future_watch.h"
#include "database/database.h"
#include "database/engine/document_key.h"
#include "documents/backups/backup_service.h"
#include "documents/backups/document_backups.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"
#include "documents/manager/open_chain.h"
#include "documents/manager/session_backups.h"

namespace pv {

// The backup is judged first, under the key it would be opened with: a
// backup with a key sidecar must open with the open document's key (the
// restored file is opened again with it), one without must be a sound plain
// database. Then the document's own backup, and only then the document is
// closed and replaced.
QFuture<void> restoreSession(ManagerPort& port, const QString& backupPath) {
  const DocumentSession session = port.session();
  const std::shared_ptr<AppDatabase> db = session.database;
  const bool defaultDocument = session.path.isEmpty();
  const QString path = port.sessionFile();
  const std::shared_ptr<const WipedKey> key = port.sessionKey();
  const std::shared_ptr<DocumentBackupService> backups = port.services()->backups;
  QObject* const anchor = port.anchor();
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
  QFuture<std::optional<QString>> ownBackup = thenOn(anchor, std::move(judged), [&port, backupPath](bool sound) {
    if (!sound) throw BackupRestoreRefusedException(backupPath);
    return takeSessionBackup(port, QStringLiteral("pre-restore"), true);
  });
  return thenOn(
      anchor, std::move(ownBackup),
      [&port, anchor, db, path, key, backupPath, backups,
       defaultDocument](const std::optional<QString>& taken) -> QFuture<void> {
        if (db->isClosed()) return chain::ready();
        if (!taken) throw PreRestoreBackupFailedException(path);
        port.stepReached("pre-restore backup taken");
        // The placeholder's database is never prepared: nothing waits
        // for a clean-up on it. While the default document itself is
        // replaced there is none, so that no screen reading the session
        // opens the file under the copy.
        std::shared_ptr<AppDatabase> placeholder;
        if (!defaultDocument) {
          placeholder = port.database(port.defaultPath(), nullptr, true);
          placeholder->gates().importStashCleanupFinished();
        }
        QFuture<void> closed = port.activate(
            DocumentSession{placeholder, QString(), true, QString::fromLatin1(DocumentManager::kDefaultName)}, nullptr);
        QFuture<std::exception_ptr> restored = thenOn(anchor, std::move(closed), [&port, backups, backupPath, path] {
          port.stepReached("document closed");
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
            thenOn(anchor, std::move(restored), [&port, path, key, defaultDocument](const std::exception_ptr& error) {
              if (error) std::rethrow_exception(error);
              return reopenRestored(port, path, key, defaultDocument);
            });
        return thenOn(anchor, std::move(reopened), [&port] {
          port.stepReached("document reopened");
          return port.services()->openSteps->runAuditNotice(port.session().database,
                                                            port.stepsHost(port.sessionFile()));
        });
      });
}

}  // namespace pv
