#include "documents/backups/document_backups.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include "core/outside_errors.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/engine/statement.h"
#include "database/engine/untrusted_file_precautions.h"
#include "documents/backups/backup_steps.h"
#include "documents/file_step_hook.h"

namespace pv {
namespace {

using backup_steps::normalised;
using backup_steps::removeIfThere;

void renameOver(BackupFiles& files, const QString& from, const QString& to) {
  if (!files.rename(from, to)) throw FileSystemException("could not move the working file into place", to);
}

void makeParentFolder(BackupFiles& files, const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!files.makeFolder(folder)) throw FileSystemException("could not create the folder", folder);
}

void copyOrThrow(BackupFiles& files, const QString& from, const QString& to, const char* what) {
  if (files.copy(from, to)) return;
  // A copy reports no cause: a disk without room for the file is told as such.
  const QStorageInfo disk(QFileInfo(to).absolutePath());
  if (disk.isValid() && disk.bytesAvailable() < QFileInfo(from).size()) throw DiskFullFileSystemException(what, from);
  throw FileSystemException(what, from);
}

}  // namespace

QString DocumentBackups::copyDocument(const QString& source, const QString& destination, BackupFiles& files) {
  makeParentFolder(files, destination);
  const QString working = destination + QStringLiteral(".tmp");
  const backup_steps::RunningCopy running(working);
  if (!removeIfThere(files, working)) throw FileSystemException("could not remove the working file", working);
  removeIfThere(working + QStringLiteral("-journal"));
  bool consistent = false;
  try {
    Connection connection = Connection::open(source, Connection::OpenMode::readWrite);
    applyUntrustedFilePrecautions(connection);
    // The target as a bound value: a path can never change the statement.
    Statement vacuum = connection.prepare("VACUUM INTO ?");
    vacuum.bind(1, SqlValue(working));
    (void)vacuum.step();
    consistent = true;
  } catch (const DiskFullFailure&) {
    // A plain copy would find no more room.
    removeIfThere(working);
    removeIfThere(working + QStringLiteral("-journal"));
    throw;
  } catch (...) {
    removeIfThere(working);  // an encrypted document always lands here
    removeIfThere(working + QStringLiteral("-journal"));
  }
  try {
    if (!consistent) copyOrThrow(files, source, working, "could not copy the document");
    renameOver(files, working, destination);
  } catch (...) {
    removeIfThere(working);
    throw;
  }
  return destination;
}

void DocumentBackups::copyFileAtomic(const QString& source, const QString& destination, BackupFiles& files) {
  const QString working = destination + QStringLiteral(".tmp");
  const backup_steps::RunningCopy running(working);
  if (!removeIfThere(files, working)) throw FileSystemException("could not remove the working file", working);
  try {
    copyOrThrow(files, source, working, "could not copy the file");
    renameOver(files, working, destination);
  } catch (...) {
    removeIfThere(working);
    throw;
  }
}

void DocumentBackups::copyUnit(const QString& source, const QString& destination, bool includeAttachments) {
  copyDocument(source, destination);
  if (QFileInfo::exists(sidecarPath(source))) copyFileAtomic(sidecarPath(source), sidecarPath(destination));
  if (!includeAttachments) return;
  const QString from = QDir(QFileInfo(source).absolutePath()).filePath(QStringLiteral("attachments"));
  const QString to = QDir(QFileInfo(destination).absolutePath()).filePath(QStringLiteral("attachments"));
  if (!QFileInfo(from).isDir() || normalised(from) == normalised(to)) return;
  if (!QDir().mkpath(to)) throw FileSystemException("could not create the folder", to);
  // Plain files only: links are neither followed nor copied.
  QDirIterator files(from, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString file = files.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
    makeParentFolder(systemBackupFiles(), target);
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
      throw FileSystemException("could not replace the attachment", target);
    }
    if (!QFile::copy(file, target)) throw FileSystemException("could not copy the attachment", file);
  }
}

// The document and its sidecar change by renames that leave every state on
// disk one an open understands (settleInterruptedSteps): the backup is
// copied beside the document as ".restore.tmp" and its sidecar as
// ".pvkeys.tmp"; the document's own sidecar is set aside as ".pvkeys.bak";
// then the copy replaces the document, the backup's sidecar follows and the
// set-aside one goes. While ".restore.tmp" is there the restore has not
// happened and the set-aside sidecar is the document's; once it is gone the
// document is the backup and ".pvkeys.tmp" holds its slots. A failure before
// the document's rename leaves the document and its sidecar as they were.
void DocumentBackups::restoreFile(const QString& backupPath, const QString& documentPath, BackupFiles& files,
                                  const std::shared_ptr<const FileStepHook>& steps) {
  const QString working = documentPath + QStringLiteral(".restore.tmp");
  const QString keys = sidecarPath(documentPath);
  const QString incoming = keys + QStringLiteral(".tmp");
  const QString setAside = keys + QStringLiteral(".bak");
  const bool backupHasKeys = QFileInfo::exists(sidecarPath(backupPath));
  const bool documentHasKeys = QFileInfo::exists(keys);
  bool keysSetAside = false;
  bool replaced = false;
  try {
    if (!removeIfThere(files, working)) throw FileSystemException("could not remove the working file", working);
    copyOrThrow(files, backupPath, working, "could not copy the backup");
    reachedStep(steps, "backup copied aside");
    // Only a sound plain database may take the document's key slots away:
    // an encrypted copy without its sidecar could never be opened again.
    if (!backupHasKeys && documentHasKeys && !quickCheckOk(working)) throw BackupRestoreRefusedException(backupPath);
    if (backupHasKeys) {
      if (!removeIfThere(files, incoming)) throw FileSystemException("could not remove the working file", incoming);
      copyOrThrow(files, sidecarPath(backupPath), incoming, "could not copy the key sidecar");
      reachedStep(steps, "backup key slots copied aside");
    }
    for (const char* suffix : {"-wal", "-shm"}) {
      const QString leftover = documentPath + QLatin1String(suffix);
      if (!removeIfThere(files, leftover)) throw FileSystemException("could not remove the old log", leftover);
    }
    reachedStep(steps, "old logs removed");
    if (documentHasKeys) {
      if (!removeIfThere(files, setAside)) throw FileSystemException("could not remove the working file", setAside);
      renameOver(files, keys, setAside);
      keysSetAside = true;
      reachedStep(steps, "key slots set aside");
    }
    renameOver(files, working, documentPath);
    replaced = true;
    reachedStep(steps, "backup in place");
    if (backupHasKeys) {
      renameOver(files, incoming, keys);
      reachedStep(steps, "backup key slots in place");
    }
    if (keysSetAside) {
      // Slots of a file that is gone; when they cannot go now, the next
      // open removes them.
      if (!removeIfThere(files, setAside)) throw FileSystemException("could not remove the old key sidecar", setAside);
      reachedStep(steps, "old key slots removed");
    }
  } catch (...) {
    // Past the document's rename the slots waiting beside it are its own:
    // the next open puts them in place.
    if (!replaced) {
      if (keysSetAside) (void)files.rename(setAside, keys);
      removeIfThere(working);
      removeIfThere(incoming);
    }
    throw;
  }
}

bool DocumentBackups::quickCheckOk(const QString& path, const DocumentKey* key) {
  if (!QFileInfo(path).isFile()) return false;
  try {
    Connection connection = Connection::open(path, Connection::OpenMode::readWrite);
    // The key goes first: SQLCipher reads nothing of the file before it.
    if (key != nullptr) executeKeyStatement(connection, *key);
    applyUntrustedFilePrecautions(connection);
    Statement check = connection.prepare("PRAGMA quick_check");
    if (!check.step()) return false;
    const ResultRow row = check.row();
    if (row.type(0) != SqlType::text || row.text(0) != QLatin1String("ok")) return false;
    return !check.step();
  } catch (...) {
    return false;
  }
}

bool DocumentBackups::deleteBackup(const QString& backupPath) {
  return removeIfThere(backupPath) && removeIfThere(sidecarPath(backupPath));
}

}  // namespace pv
