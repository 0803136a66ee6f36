// The backup service over files: backups of a document live in "Backups"
// beside it when it lies inside the application-support directory, else in
// "Pennyvane/ExternalBackups/<key of its path>" there.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/error.h"
#include "documents/backups/backup_files.h"
#include "documents/backups/backup_service.h"

namespace pv {

class AppLocalizations;
class Clock;
class DocumentKey;
class FileStepHook;

// One listed backup.
struct BackupEntry {
  QString path;
  QDateTime takenAt;  // local time, second precision
  QString reason;
  qint64 sizeBytes = 0;

  // The backup named `fileName` of the document whose base name is
  // `documentBaseName`; none when it is not one.
  [[nodiscard]] static std::optional<BackupEntry> fromFile(const QString& path, const QString& documentBaseName,
                                                           qint64 sizeBytes);
  // The reason as the user reads it.
  [[nodiscard]] QString displayReasonIn(const AppLocalizations& words) const;

  friend bool operator==(const BackupEntry&, const BackupEntry&) = default;
};

// A restore refused before anything changed: the backup is not a sound
// document under the key it would be opened with.
class BackupRestoreRefusedException : public Error {
 public:
  explicit BackupRestoreRefusedException(const QString& backupPath)
      : Error("BackupRestoreRefusedException(" + backupPath.toStdString() + ")"), backupPath_(backupPath) {}
  [[nodiscard]] const QString& backupPath() const noexcept { return backupPath_; }

 private:
  QString backupPath_;
};

// A restore stopped before anything changed: the document's own
// "pre-restore" backup could not be taken.
class PreRestoreBackupFailedException : public Error {
 public:
  explicit PreRestoreBackupFailedException(const QString& documentPath)
      : Error("PreRestoreBackupFailedException(" + documentPath.toStdString() + ")"), documentPath_(documentPath) {}
  [[nodiscard]] const QString& documentPath() const noexcept { return documentPath_; }

 private:
  QString documentPath_;
};

inline constexpr int kBackupsKept = 20;

class DocumentBackups final : public DocumentBackupService {
 public:
  // `supportFolder` is the application-support directory; `clock` gives the
  // moment of each backup and `files` writes them; both must outlive the
  // service. `steps` hears each step of a restore; none in the program.
  DocumentBackups(QString supportFolder, const Clock& clock, BackupFiles& files = systemBackupFiles(),
                  std::shared_ptr<const FileStepHook> steps = nullptr);

  std::optional<QString> snapshotFile(const QString& path, const QString& reason) override;
  std::optional<QString> snapshotFile(const QString& path, const QString& reason,
                                      const SerializeRunner& serialize) override;
  bool hasSnapshotToday(const QString& path) override;
  void copyDocumentUnit(const QString& source, const QString& destination, bool includeAttachments = false) override;
  void restore(const QString& backupPath, const QString& documentPath) override;
  bool isSoundDocument(const QString& path, const DocumentKey* key) override;

  // The folder of the document's backups.
  [[nodiscard]] QString backupFolder(const QString& documentPath) const;
  // Newest first; empty on any failure.
  [[nodiscard]] std::vector<BackupEntry> list(const QString& documentPath) const;
  // Deletes what pruning picks; failures are ignored.
  void prune(const QString& documentPath) const;
  // The working files that copies into the document's backups left when
  // they stopped part-way (a backup's or its sidecar's ".tmp"). Empty on
  // any failure.
  [[nodiscard]] std::vector<QString> leftoverWorkingFiles(const QString& documentPath) const;

  // A consistent copy of a document file through a working file; gives the
  // destination. Throws FileSystemException and leaves no working file.
  static QString copyDocument(const QString& source, const QString& destination,
                              BackupFiles& files = systemBackupFiles());
  // copyDocument, then the key-slot sidecar, then (when asked) the plain
  // files of the attachments folder. Throws FileSystemException.
  static void copyUnit(const QString& source, const QString& destination, bool includeAttachments);
  // Any file through destination + ".tmp" and a rename. Throws
  // FileSystemException.
  static void copyFileAtomic(const QString& source, const QString& destination,
                             BackupFiles& files = systemBackupFiles());
  // Puts a backup in place of a document file, with exactly the backup's
  // key-slot sidecar. A document's sidecar is deleted only for a backup
  // that passes the plain quick check (else BackupRestoreRefusedException,
  // nothing changed). A failure before the document's rename leaves the
  // document and its sidecar as they were; every state it passes through,
  // also when the process stops, opens after settleInterruptedSteps as the
  // old document or the restored one. Throws FileSystemException.
  static void restoreFile(const QString& backupPath, const QString& documentPath,
                          BackupFiles& files = systemBackupFiles(),
                          const std::shared_ptr<const FileStepHook>& steps = nullptr);
  // Whether the file is a readable SQLite database that passes the quick
  // check: plain, or opened with `key` when one is given. Never throws.
  [[nodiscard]] static bool quickCheckOk(const QString& path, const DocumentKey* key = nullptr);
  // Deletes a backup and its sidecar; false when anything failed.
  static bool deleteBackup(const QString& backupPath);

  // The entries pruning deletes from a list, newest first: down to 20, never
  // the newest of a reason.
  [[nodiscard]] static std::vector<BackupEntry> entriesToPrune(const std::vector<BackupEntry>& newestFirst);
  // 64-bit FNV-1a over the path's UTF-16 units, top bit cleared, as 16
  // lower-case hexadecimal digits.
  [[nodiscard]] static QString pathKey(const QString& absolutePath);

 private:
  [[nodiscard]] QString backupName(const QString& documentPath, const QString& reason) const;

  QString supportFolder_;
  const Clock& clock_;
  BackupFiles& files_;
  std::shared_ptr<const FileStepHook> steps_;
};

}  // namespace pv
