// The file operations of the archive writer, behind one interface so that a
// test can make any of them fail. The base class itself works on the real
// file system; every failure throws FileSystemException. Any thread.
#pragma once

#include <QString>

namespace pv {

class ArchiveFiles {
 public:
  virtual ~ArchiveFiles();

  [[nodiscard]] virtual bool exists(const QString& path) const;
  // The length of a file; -1 when there is none.
  [[nodiscard]] virtual qint64 size(const QString& path) const;
  // Creates the folder with its parents when missing.
  virtual void makeFolder(const QString& path);
  // Copies a file to a name where none exists yet.
  virtual void copy(const QString& from, const QString& to);
  // Moves a file, replacing whatever file has the new name.
  virtual void rename(const QString& from, const QString& to);
  // Deletes a file; nothing for a missing one.
  virtual void remove(const QString& path);
};

}  // namespace pv
