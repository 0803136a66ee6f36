// The small file steps the backup units share, and the listing of one
// document's backups in a folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <vector>

#include "documents/backups/backup_files.h"
#include "documents/backups/document_backups.h"

namespace pv::backup_steps {

inline const QString kExtension = QStringLiteral(".pvdb");

inline QString normalised(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

inline bool removeIfThere(const QString& path) { return !QFileInfo::exists(path) || QFile::remove(path); }

inline bool removeIfThere(BackupFiles& files, const QString& path) {
  return !QFileInfo::exists(path) || files.remove(path);
}

// Marks a working file as being written by a copy of this process while it
// lives, so that no clean-up takes it away under the copy.
class RunningCopy {
 public:
  explicit RunningCopy(QString workingPath);
  ~RunningCopy();
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

 private:
  QString workingPath_;
};

// Deletes the working files (".tmp", with a copy's "-journal") of the
// backups of `baseName` in `folder` that a copy stopped part-way left:
// those no copy of this process writes and that have not changed for a
// while (a copy of another process may still run). Never fails.
void removeLeftoverCopies(const QString& folder, const QString& baseName);

// The backups of the document named `baseName` in `folder`, newest first.
[[nodiscard]] std::vector<BackupEntry> listIn(const QString& folder, const QString& baseName);
// Deletes what entriesToPrune picks there; never fails.
void pruneIn(const QString& folder, const QString& baseName);

}  // namespace pv::backup_steps
