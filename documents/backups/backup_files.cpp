#include "documents/backups/backup_files.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace pv {

BackupFiles::~BackupFiles() = default;

bool BackupFiles::copy(const QString& from, const QString& to) { return QFile::copy(from, to); }

// POSIX rename: replaces an existing destination in one step.
bool BackupFiles::rename(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool BackupFiles::remove(const QString& path) { return QFile::remove(path); }

bool BackupFiles::makeFolder(const QString& path) { return QDir().mkpath(path); }

BackupFiles& systemBackupFiles() {
  static BackupFiles files;
  return files;
}

}  // namespace pv
