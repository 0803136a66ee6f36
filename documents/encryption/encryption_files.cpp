#include "documents/encryption/encryption_files.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

#include "core/outside_errors.h"

namespace pv {

EncryptionFiles::~EncryptionFiles() = default;

bool LocalEncryptionFiles::exists(const QString& path) const { return QFileInfo::exists(path); }

QByteArray LocalEncryptionFiles::readAll(const QString& path) const {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw FileSystemException("could not read the file", path);
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) throw FileSystemException("could not read the file", path);
  return bytes;
}

void LocalEncryptionFiles::writeSynced(const QString& path, QByteArrayView bytes) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemException("could not write the file", path);
  }
  const bool written = file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush() &&
                       ::fsync(file.handle()) == 0;
  file.close();
  if (!written || file.error() != QFileDevice::NoError) throw FileSystemException("could not write the file", path);
}

void LocalEncryptionFiles::rename(const QString& from, const QString& to) const {
  // QFile::rename refuses an existing target; rename(2) replaces it in one step.
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw FileSystemException("could not rename the file", from);
  }
}

void LocalEncryptionFiles::copy(const QString& from, const QString& to) const {
  if (QFileInfo::exists(to) && !QFile::remove(to)) throw FileSystemException("could not replace the file", to);
  if (!QFile::copy(from, to)) {
    QFile::remove(to);
    throw FileSystemException("could not copy the file", from);
  }
}

void LocalEncryptionFiles::remove(const QString& path) const {
  if (QFileInfo::exists(path) && !QFile::remove(path)) throw FileSystemException("could not delete the file", path);
}

}  // namespace pv
