#include "documents/manager/copies_chain.h"

#include <QFile>
#include <QFileInfo>

#include "app/state/document_session.h"
#include "core/future_watch.h"
#include "core/outside_errors.h"
#include "core/pool_task.h"
#include "database/database.h"
#include "database/engine/connection.h"
#include "documents/backups/backup_service.h"
#include "documents/lock/target_hold.h"
#include "documents/manager/chain_steps.h"
#include "documents/manager/document_exceptions.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/manager_port.h"
#include "documents/manager/manager_services.h"
#include "documents/recents/recent_documents.h"

namespace pv {

using chain::errorOf;
using chain::failed;
using chain::failedWith;
using chain::ready;

QFuture<void> createDocument(ManagerPort& port, const QString& path) {
  const auto isOpen = [&port, path] {
    // The default document is always open, underneath the welcome page too.
    return DocumentManager::sameFile(port.session().path, path) || DocumentManager::sameFile(port.defaultPath(), path);
  };
  if (isOpen()) return failedWith(DocumentIsOpenException(path));
  // Another process's document is never deleted under it.
  return thenOn(port.anchor(), port.targetHold(path, nullptr), [&port, path, isOpen](TargetHold hold) {
    refuseHeldTarget(path, hold);
    if (isOpen()) throw DocumentIsOpenException(path);
    for (const char* suffix : {"", "-wal", "-shm", ".pvkeys"}) {
      const QString file = path + QString::fromLatin1(suffix);
      if (QFileInfo::exists(file) && !QFile::remove(file)) {
        throw FileSystemException("could not delete the file", file);
      }
    }
    OpenOptions created;
    created.allowMissingFile = true;
    return port.queueOpen(path, std::move(created));
  });
}

QFuture<bool> copySessionDocument(ManagerPort& port, const QString& target) {
  const QString source = port.sessionFile();
  if (DocumentManager::sameFile(target, source)) return failedWith<bool>(DocumentIsOpenException(target));
  const std::shared_ptr<const WipedKey> key = port.sessionKey();
  const std::shared_ptr<AppDatabase> db = port.session().database;
  QObject* const anchor = port.anchor();
  const QFuture<bool> cleaned = thenOn(anchor, port.targetHold(target, key), [db, target](TargetHold hold) {
    refuseHeldTarget(target, hold);
    return db->gates().waitForImportStashCleanup();
  });
  return thenOn(anchor, cleaned, [&port, anchor, db, key, source, target](bool stillOpen) -> QFuture<bool> {
    if (!stillOpen) return ready(false);
    const QFuture<void> checkpointed =
        db->run<void>([](Connection& connection) { connection.execute("PRAGMA wal_checkpoint(FULL)"); });
    const QFuture<void> copied = thenOn(anchor, checkpointed, [backups = port.services()->backups, source, target] {
      // The copy's own failure, not QtConcurrent's wrapping of it, tells what went wrong.
      return runOnPool<void>([backups, source, target] { backups->copyDocumentUnit(source, target, true); });
    });
    const QFuture<void> released =
        thenOn(anchor, copied, [&port, key, target] { return port.releaseLockAfter(ready(), target, key); });
    const QFuture<void> opened = thenOn(anchor, released, [&port, key, target] {
      OpenOptions options;
      if (key && QFileInfo::exists(DocumentBackupService::sidecarPath(target))) options.documentKey = key->copy();
      return port.queueOpen(target, std::move(options));
    });
    return thenOn(anchor, opened, [] { return true; });
  });
}

QFuture<std::shared_ptr<const ReplacedDocumentFile>> captureSessionFile(ManagerPort& port,
                                                                        const QString& documentUid) {
  const DocumentSession session = port.session();
  const std::shared_ptr<const WipedKey> key = port.sessionKey();
  return thenOn(
      port.anchor(), port.services()->registry->readLocalDocumentUid(*session.database),
      [session, key, documentUid](const std::optional<QString>& local) {
        std::shared_ptr<const ReplacedDocumentFile> file;
        if (local != documentUid) return file;
        file = std::make_shared<const ReplacedDocumentFile>(ReplacedDocumentFile{
            session.path.isEmpty() ? std::nullopt : std::optional(session.path),
            key ? std::make_shared<const WipedKey>(key->bytes()) : nullptr, documentUid});
        return file;
      });
}

QFuture<void> unbindFile(ManagerPort& port, std::shared_ptr<const ReplacedDocumentFile> file) {
  const QString path = file->path.value_or(port.defaultPath());
  std::shared_ptr<AppDatabase> db;
  try {
    db = port.database(path, file->key, false);
  } catch (...) {
    return failed(std::current_exception());
  }
  QObject* const anchor = port.anchor();
  const std::shared_ptr<DocumentRegistry> registry = port.services()->registry;
  const QFuture<void> cleared = thenOn(anchor, registry->clearLocalDocumentUid(*db), [registry, db, file] {
    return registry->clearFileSide(*db, file->documentUid);
  });
  return continueOn(anchor, cleared, [&port, anchor, db, path](const QFuture<void>& done) -> QFuture<void> {
    if (const std::exception_ptr error = errorOf(done)) {
      port.closeDatabase(db);
      return failed(error);
    }
    return thenOn(anchor, db->close(), [&port, db, path] { return port.recents()->clearRecentDocumentUid(path); });
  });
}

}  // namespace pv
