#include "documents/archive/archive_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/outside_errors.h"

namespace pv {

ArchiveFiles::~ArchiveFiles() = default;

bool ArchiveFiles::exists(const QString& path) const { return QFileInfo::exists(path); }

qint64 ArchiveFiles::size(const QString& path) const {
  const QFileInfo file(path);
  return file.isFile() ? file.size() : -1;
}

void ArchiveFiles::makeFolder(const QString& path) {
  if (!QDir().mkpath(path)) throw FileSystemException("could not create the folder", path);
}

void ArchiveFiles::copy(const QString& from, const QString& to) {
  namespace fs = std::filesystem;
  const fs::path source(QFile::encodeName(from).toStdString());
  const fs::path target(QFile::encodeName(to).toStdString());
  // The target is created exclusively: an existing file is refused and left
  // alone; a partial copy of ours is removed.
  std::error_code error;
  if (fs::copy_file(source, target, fs::copy_options::none, error)) return;
  if (error != std::errc::file_exists) {
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  throw FileSystemException("could not copy the file", from);
}

void ArchiveFiles::rename(const QString& from, const QString& to) {
  // POSIX rename: one step, and a symbolic link under `to` is replaced, not
  // followed.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw FileSystemException("could not move the file", from);
  }
}

void ArchiveFiles::remove(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists() && !file.isSymLink()) return;
  if (!QFile::remove(path)) throw FileSystemException("could not delete the file", path);
}

}  // namespace pv
