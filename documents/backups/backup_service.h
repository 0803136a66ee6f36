// Backups of document files: a complete copy of a document and its key-slot
// sidecar, named after the document, the local time and a reason, kept in
// one folder per document and pruned to 20 apart from the newest of each
// reason. The service keeps no state of its own: a backup exists exactly as
// long as its file. Every operation blocks; callers on the UI thread run
// them through QtConcurrent.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "database/engine/backup_service.h"

namespace pv {

class DocumentKey;

class DocumentBackupService : public BackupService {
 public:
  // Runs the copy it is given (for instance inside a transaction of the
  // open document, so that no write commits while the file is copied) and
  // returns when the copy has run; the copy's error passes through.
  using SerializeRunner = std::function<void(const std::function<void()>& copy)>;

  using BackupService::snapshotFile;
  // Takes one backup; none when no file is there or anything failed. Never
  // throws.
  [[nodiscard]] virtual std::optional<QString> snapshotFile(const QString& path, const QString& reason,
                                                            const SerializeRunner& serialize) = 0;
  // Whether an "on-open" backup of the current local day exists. Never
  // throws.
  [[nodiscard]] virtual bool hasSnapshotToday(const QString& path) = 0;
  // A consistent copy of a document file, then its key-slot sidecar, then,
  // when asked, its attachments folder. Throws FileSystemException.
  virtual void copyDocumentUnit(const QString& source, const QString& destination,
                                bool includeAttachments = false) = 0;

  // Puts a backup in place of a document file with exactly the backup's
  // key-slot sidecar; the document's sidecar is deleted only for a backup
  // that is a sound plain database. A step that fails before the document
  // is replaced leaves it as it was; after that, the next open finishes
  // what is left (settleInterruptedSteps). Throws FileSystemException or
  // BackupRestoreRefusedException (document_backups.h).
  virtual void restore(const QString& backupPath, const QString& documentPath);
  // Whether the file is a database that passes SQLite's quick check: plain
  // without a key, else opened with `key`. Never throws.
  [[nodiscard]] virtual bool isSoundDocument(const QString& path, const DocumentKey* key);

  // The key-slot sidecar beside a document or backup.
  [[nodiscard]] static QString sidecarPath(const QString& path) { return path + QStringLiteral(".pvkeys"); }
};

}  // namespace pv
